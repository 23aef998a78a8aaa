// The text of a stored real in the exports: the shortest decimal that
// reads back as the same stored value.
#include "batch/export/real_text.h"

#include <gtest/gtest.h>

#include "platform/number_text.h"

namespace {

TEST(StoredRealTextTest, ShortestTextThatReadsBackAsTheStoredValue) {
  const struct {
    Extended value;
    const char* text;
  } rows[] = {
      {0, "0"},
      {20, "20"},
      {29.5L, "29.5"},
      {0.1L, "0.1"},
      {0.04L, "0.04"},
      {-2.5L, "-2.5"},
      {1e-7L, "1e-7"},
      {0.000001L, "0.000001"},
      {123456789012L, "123456789012"},
      {1e21L, "1e21"},
      {10, "10"},
      // Near the top of the range a short candidate ("2e38") lies beyond the
      // largest stored real; it is passed over, not stored.
      {1.5e38L, "1.5e38"},
      {kLargestStored, "1.701411834603e38"},  // 2^127 − 2^87 = 1.70141183460314...e38
      {-kLargestStored, "-1.701411834603e38"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(storedRealText(row.value), row.text);
  }
  // Values with all 40 bits in use: the text is short and reads back exactly.
  for (const Extended value : {1.0L / 3, 2.0L / 3 * 1e-5L, 0.691176470588289L, 88.64018663918L, 1e30L / 7}) {
    const Real stored = value;
    const std::string text = storedRealText(stored);
    SCOPED_TRACE(text);
    int errorPosition = 0;
    EXPECT_EQ(Real(parseReal(text, errorPosition)).value(), stored.value());
    EXPECT_EQ(errorPosition, 0);
    std::string digits;
    for (char c : text.substr(0, text.find('e'))) {
      if (c >= '0' && c <= '9' && !(c == '0' && digits.empty())) digits += c;
    }
    EXPECT_LE(digits.size(), 13u) << "13 significant digits tell any two stored reals apart";
  }
}


}  // namespace
