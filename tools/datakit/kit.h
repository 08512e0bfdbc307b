// The data kit's parts: each writes its share of the default data set into
// a directory (the music, the pictures and animation and tables, the
// meshes), or inspects and checks a data set through the show's readers.
#pragma once

#include <string>

// Each writer creates what it needs under `dir` (with its data/ tree) and
// returns false with a message on stderr when a file cannot be written.
bool KIT_WriteMusic(const std::string& dir);     // SAD.XM
bool KIT_WritePictures(const std::string& dir);  // the PCX files, the animation, light.raw, use.fix
bool KIT_WriteMeshes(const std::string& dir);    // the six ASC meshes

// `datakit view FILE [--frame N] -o OUT.png`; returns the exit code.
int KIT_View(const std::string& file, int frame, const std::string& out);
// `datakit check DIR`; prints its findings and returns the exit code.
int KIT_Check(const std::string& dir);
