// Opening the show's data files by the names the program stores: trailing
// blanks dropped, backslash as the separator, the code-page-437 byte 0x86 as
// the letter a-ring, and each path component matched without regard to case
// (with A-ring as the capital of a-ring), so a data set copied from a DOS
// disk in capitals is found.
#pragma once

#include <cstdio>
#include <string>

// The host path for a stored name: the existing file if one matches, else
// the plain translated name.
std::string FIL_Resolve(const char* storedName);
// fopen of the resolved name in binary mode; nullptr when it cannot be opened.
std::FILE* FIL_Open(const char* storedName);
