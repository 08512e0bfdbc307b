// The fuzzers' input file: the readers open files by name, relative to the
// working directory (which the fuzzer's own corpus paths need unchanged), so
// each input is written to a private scratch directory named relatively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Writes the input to the fuzzer's scratch file (`stem` names its directory
// and extension, e.g. "pcx") and returns the file's name.
inline const char* FUZ_WriteInput(const char* stem, const uint8_t* data, size_t size) {
  static const std::string name = [stem] {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("fuzz-" + std::string(stem) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    return std::filesystem::relative(dir / ("input." + std::string(stem))).string();
  }();
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name.c_str();
}
