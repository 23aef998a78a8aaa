// What the parameter-entry tests share: a headless display with a key
// script, a parameter record at the start-up defaults, and key sequences
// spelled the way a user types them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "params/model_params.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "support/screen_test.h"

using Keys = std::vector<std::uint8_t>;

inline Keys typed(std::string_view text) { return Keys(text.begin(), text.end()); }
inline Keys backspaces(int n) { return Keys(static_cast<std::size_t>(n), kKeyBackspace); }
inline const Keys kEnter{kKeyEnter};
inline const Keys kEsc{kKeyEsc};
inline const Keys kUp{kKeyExtended, kScanUp};
inline const Keys kDown{kKeyExtended, kScanDown};
inline const Keys kLeft{kKeyExtended, kScanLeft};
inline const Keys kRight{kKeyExtended, kScanRight};

inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void setDefaults(ModelParams& params) {
  params = ModelParams{};
  setModelParams(100, 101, 92, 20, 1, 30, params);
  params.item = 1;
}

// A fresh headless display (black, as an opened display starts) and a
// record at the defaults with the cursor on row 1.
class EntryTest : public HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    setDefaults(params);
  }

  void press(const Keys& keys) {
    for (std::uint8_t key : keys) backend.pressKey(key);
  }

  ModelParams params{};
};
