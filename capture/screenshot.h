// Screenshots of the window: the picture on screen as an indexed 320x200
// PNG with its palette and pixel aspect, and a sharp 4:3 copy at 1600x1200,
// named demo-NNNN.png and demo-NNNN-4x3.png, never over an existing file,
// in the directory SHOT_ChooseDirectory gives.
#pragma once

#include <cstdint>
#include <string>

// Where the screenshots go: the directory --shot-dir names when given, else
// demo/ in the user's pictures directory (xdg-user-dir PICTURES) where there
// is one, else the directory the program was started from.
std::string SHOT_ChooseDirectory(const std::string& shotDir, const std::string& startDirectory);
// Chooses the directory; registers the platform's screenshot handler.
void SHOT_Start(const std::string& shotDir, const std::string& startDirectory);
// The handler: copies the picture and hands it to the writer's thread.
void SHOT_Take(const uint8_t* pixels, const uint8_t* dac);
// Writes every screenshot taken and ends the writer's thread; runs at exit.
void SHOT_Finish();
