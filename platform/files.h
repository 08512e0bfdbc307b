// Opening the show's data files by the names the program stores: trailing
// blanks dropped, backslash as the separator, the code-page-437 byte 0x86 as
// the letter a-ring, and each path component matched without regard to case
// (with A-ring as the capital of a-ring), so a data set copied from a DOS
// disk in capitals is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The stored name as a host path, without looking at the file system:
// "data\\bl\x86.pcx     " is "data/bl\u00e5.pcx" (in UTF-8).
std::string FIL_HostName(const char* storedName);
// A path component as the matching compares it: ASCII letters in lower
// case, A-ring (U+00C5) as a-ring, and the raw code-page-437 bytes 0x86 and
// 0x8F likewise.  Two names that fold alike answer to the same stored name.
std::string FIL_FoldName(std::string_view name);
// The host path for a stored name: the existing file if one matches (the
// name as stored if it exists, else the first that folds alike), else the
// plain translated name.
std::string FIL_Resolve(const char* storedName);
// Opens the resolved name for reading in binary mode.  Only a regular file
// is opened: a directory, a pipe or a device is refused without blocking.
// Returns nullptr when the file cannot be opened, and then sets `reason`
// (when given) to a short text: "file not found", "permission denied",
// "is a directory", "not a regular file" or the system's own wording.
std::FILE* FIL_Open(const char* storedName, const char** reason = nullptr);
// The same for a host path, taken as it stands.
std::FILE* FIL_OpenPath(const std::string& path, const char** reason = nullptr);
// The short text for a system error number, as FIL_Open gives it.
const char* FIL_DescribeError(int error);

enum class FileRead { kOk, kCannotOpen, kWrongKind };
// Reads a whole file that must begin with `signature` and hold at most
// `maxBytes`: the signature is read and compared first, then the size, and
// only then the rest.  kCannotOpen when FIL_Open fails; kWrongKind for a
// wrong signature, a file over the cap or a read error.
FileRead FIL_ReadWithSignature(const char* storedName, const char* signature, size_t signatureBytes, size_t maxBytes,
                               std::vector<uint8_t>* bytes);
