// PCX reader: 256-colour pictures with the palette at the end of the file,
// and 16-colour pictures in four bit planes.  One call reads one file (or
// one file's bytes in memory).  Not re-entrant: a file is read through one
// block buffer of the reader's.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the picture stored under `name` (resolved by FIL_Open).  Returns 1
// when the header was accepted and the requested palette produced, else 0.
// pixels / palette / width / height may each be null.  `capacity` is the
// size of the pixel destination: a picture whose decoded size would exceed
// it is rejected with 0 before any pixel is written.  The rows of the
// 16-colour kind are 8 x ceil(width / 8) bytes apart; the 256-colour kind is
// packed.  A file shorter than its 128-byte header, or whose width or height
// is 0 or less, gives 0; the sizes are written whenever the header's kind
// was accepted, even if a later check fails.  Bytes missing at the end of
// the file read as 255 (a 256-colour file shorter than 768 bytes has a
// palette of 63s).
int PCX_Load(const char* name, uint8_t* pixels, uint8_t* palette, int* width, int* height, size_t capacity);
// The same from a whole file's bytes in memory (`size` of them): the same
// results, checks and quirks, the palette taken from the last 768 bytes.
int PCX_Decode(const uint8_t* bytes, size_t size, uint8_t* pixels, uint8_t* palette, int* width, int* height,
               size_t capacity);
