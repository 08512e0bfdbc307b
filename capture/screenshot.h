// Screenshots of the window: the picture on screen as an indexed 320x200
// PNG with its palette and pixel aspect, and a sharp 4:3 copy at 1600x1200,
// named demo-NNNN.png and demo-NNNN-4x3.png in the directory the program
// was started from, never over an existing file.
#pragma once

#include <cstdint>
#include <string>

// Where the screenshots go; registers the platform's screenshot handler.
void SHOT_Start(const std::string& directory);
// The handler: copies the picture and hands it to the writer's thread.
void SHOT_Take(const uint8_t* pixels, const uint8_t* dac);
// Writes every screenshot taken and ends the writer's thread; runs at exit.
void SHOT_Finish();
