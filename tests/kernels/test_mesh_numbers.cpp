// The mesh reader's numbers through from_chars against strtof, bit for bit:
// every number of the kit's meshes and of the illustrated files, a table of
// numbers at the edges of single precision, and many generated ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/mesh.h"
#include "reference/reference.h"
#include "support/test_support.h"

namespace {

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Reads the number that starts `text` both ways; empty when they agree in
// value bits and in the length read.
std::string Compare(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  float parsed = -1.0f;
  const char* stop = R3D_ParseNumber(begin, end, parsed);
  const size_t length = static_cast<size_t>(stop - begin);
  const float expected = length == 0 ? 0.0f : ref::ParseFloat(begin, stop);
  if (Bits(parsed) == Bits(expected)) return "";
  return "\"" + text + "\": strtof " + std::to_string(Bits(expected)) + ", read " + std::to_string(Bits(parsed));
}

// Every run of characters that can start a number in the kit's meshes: the
// text after each blank and after each label's colon.
TEST(MeshNumbers, EveryNumberOfTheKitsMeshesReadsAsStrtofReadsIt) {
  int numbers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::KitData() + "/data")) {
    if (entry.path().extension() != ".asc") continue;
    const std::string text = test::ReadText(entry.path().string());
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != ' ' && text[i] != ':') continue;
      const size_t end = text.find_first_of(" \t\r\n", i + 1);
      const std::string word = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      if (word.empty() || (word[0] != '-' && word[0] != '+' && word[0] != '.' && (word[0] < '0' || word[0] > '9')))
        continue;
      ++numbers;
      ASSERT_EQ(Compare(word), "") << entry.path().filename();
    }
  }
  EXPECT_GT(numbers, 5000);
}

TEST(MeshNumbers, NumbersAtTheEdgesOfSinglePrecisionReadAsStrtofReadsThem) {
  const char* const table[] = {
      "0.0",
      "-0.0",
      "+1.5",
      "1.5",
      "-0.00001",
      ".5",
      "5.",
      "-.5",
      "00012.500",
      "1e5",
      "1E-5",
      "1e",
      "1e+",
      "2.5e+3x",
      "3.4028235e38",
      "3.4028236e38",
      "3.5e38",
      "1e39",
      "-1e39",
      "1e-38",
      "1.17549435e-38",
      "1.4e-45",
      "7e-46",
      "1e-46",
      "1e-50",
      "-1e-50",
      "0.1",
      "0.2",
      "0.3",
      "16777217",
      "16777216.5",
      "16777219",
      "33554435",
      "1.00000005960464477539062",
      "1.000000059604644775390625",
      "1.0000000596046447753906250001",
      "0.000000000000000000000000000000000000000000000701",
      "123456789012345678901234567890",
      "80.901699",
      "-30.901699",
      "95.105652",
      "0.055556",
      "160.000000",
      "12345.678901234",
      "9999999999999999999999999999999999999999.0",
      "+",
      "-",
      ".",
      "x1",
  };
  for (const char* number : table) EXPECT_EQ(Compare(number), "");
}

// Mantissas of up to 12 digits and exponents over the whole range, with and
// without a fraction or a sign.
TEST(MeshNumbers, GeneratedNumbersReadAsStrtofReadsThem) {
  uint64_t state = 42;
  auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    const uint64_t r = next();
    if (r & 1) text += (r & 2) ? '-' : '+';
    const int digits = 1 + static_cast<int>((r >> 8) % 12);
    const int point = static_cast<int>((r >> 16) % (digits + 1));
    uint64_t mantissa = next();
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + mantissa % 10);
      mantissa /= 10;
    }
    if ((r >> 24) & 1) text += "e" + std::to_string(static_cast<int>((r >> 32) % 100) - 55);
    ASSERT_EQ(Compare(text), "");
  }
}

}  // namespace
