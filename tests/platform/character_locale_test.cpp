// The character-type locale taken while the window is made: UTF-8 for the
// window title whatever the environment says, numbers read and written with
// a point even where the user's locale writes a decimal comma, and "C" again
// after.
#include "platform/character_locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/number_text.h"
#include "support/scratch_directory.h"

namespace {

// The environment the program is started in: only the named variables set.
void startedWith(const char* name, const char* value) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANG", "LANGUAGE"}) unsetenv(variable);
  if (name != nullptr) setenv(name, value, 1);
  std::setlocale(LC_ALL, "C");
}

bool writesDecimalComma(const char* name) {
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  const bool comma = std::string(nl_langinfo_l(RADIXCHAR, loc)) == ",";
  freelocale(loc);
  return comma;
}

std::string text(const NumberText& t) { return std::string(t.view()); }

TEST(CharacterLocale, IsUtf8WhateverTheEnvironmentNames) {
  struct Case {
    const char* variable;
    const char* value;
  };
  const Case cases[] = {
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      {"LANG", "C"},               // plain ASCII: no room for the Russian title
      {"LC_ALL", "POSIX"},
      {"LANG", "xx_YY.UTF-8"},     // not installed
      {nullptr, nullptr},          // nothing set at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? std::string(c.variable) + "=" + c.value : std::string("nothing set"));
    startedWith(c.variable, c.value);
    const std::string previous = takeCharacterTypeOfEnvironment();
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    restoreCharacterType(previous);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
}

// A locale that writes a decimal comma: ru_RU.UTF-8 where it is installed,
// else one made here by localedef from Debian's locale sources and found
// through LOCPATH; empty where neither can be had.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("LOCPATH");
    if (writesDecimalComma("ru_RU.UTF-8")) return;
    const std::string made = (folder_.path() / "ru_RU.UTF-8").string();
    const std::string command = "localedef -i ru_RU -f UTF-8 '" + made + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no ru_RU.UTF-8 locale and localedef could not make one";
    setenv("LOCPATH", folder_.path().c_str(), 1);
    if (!writesDecimalComma("ru_RU.UTF-8")) GTEST_SKIP() << "the ru_RU.UTF-8 made by localedef does not load";
  }
  void TearDown() override {
    unsetenv("LOCPATH");
    std::setlocale(LC_ALL, "C");
  }

 private:
  ScratchDirectory folder_;
};

TEST_F(DecimalCommaLocale, TakesItsCharacterTypeButKeepsThePoint) {
  startedWith("LC_ALL", "ru_RU.UTF-8");
  const std::string previous = takeCharacterTypeOfEnvironment();
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "ru_RU.UTF-8");
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");

  // The C library's own conversions, as any code of ours might use them.
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.2f", 5.25);
  EXPECT_STREQ(printed, "5.25");
  char* end = nullptr;
  EXPECT_EQ(std::strtod("5.25", &end), 5.25);
  EXPECT_EQ(*end, '\0');

  // The program's own texts of numbers: the screens, the field, the log.
  EXPECT_EQ(text(formatFixed(5.25L, 8, 2, 8)), "    5.25");
  int errorPosition = -1;
  EXPECT_EQ(parseReal("5.25", errorPosition), 5.25L);
  EXPECT_EQ(errorPosition, 0);
  parseReal("5,25", errorPosition);
  EXPECT_EQ(errorPosition, 2);  // nor is a comma read as the decimal sign

  restoreCharacterType(previous);
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
