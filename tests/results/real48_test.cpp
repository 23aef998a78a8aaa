// The six-byte real encoding of the results file, byte for byte.
#include "results/real48.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

Extended p2(int e) { return ldexpl(1.0L, e); }
// All 39 fraction bits set at exponent 126: 1.0 has exponent byte 0x81 (129), so 2^126 gives 126 +
// 129 = 255, the highest a byte holds.
const Extended kLargest = (2.0L - p2(-39)) * p2(126);

std::string hex(const Real48Bytes& b) {
  char text[20];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

struct EncodeCase {
  const char* what;
  Extended value;
  Real48Bytes bytes;
};

// For example, 400 = 1.5625 × 2^8: the exponent byte is 0x81 + 8 = 0x89, and the fraction .1001 in
// binary fills the last byte's low seven bits as 0x48, below the sign bit.
const EncodeCase kCases[] = {
    {"1.0", 1.0L, {0x81, 0, 0, 0, 0, 0}},
    {"-1.0", -1.0L, {0x81, 0, 0, 0, 0, 0x80}},
    {"0.5", 0.5L, {0x80, 0, 0, 0, 0, 0}},
    {"400.0", 400.0L, {0x89, 0, 0, 0, 0, 0x48}},
    {"0.1 from extended", 0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
    {"0.1 from double", 0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
    {"0.05", 0.05L, {0x7C, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
    {"the largest", kLargest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"the most negative", -kLargest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"the smallest, 2^-128", p2(-128), {0x01, 0, 0, 0, 0, 0}},
    {"an exact tie rounds away from zero", 1.0L + p2(-40), {0x81, 0x01, 0, 0, 0, 0}},
    {"a negative tie too", -(1.0L + p2(-40)), {0x81, 0x01, 0, 0, 0, 0x80}},
    {"40 one-bits and a one-bit carry into the exponent", 2.0L - p2(-40), {0x82, 0, 0, 0, 0, 0}},
    {"2^-129 is zero", p2(-129), {0, 0, 0, 0, 0, 0}},
    {"-2^-129 is zero without a sign", -p2(-129), {0, 0, 0, 0, 0, 0}},
    {"0", 0.0L, {0, 0, 0, 0, 0, 0}},
};

TEST(Real48, EncodesByteForByte) {
  for (const EncodeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(encodeReal48(c.value)), hex(c.bytes));
  }
}

TEST(Real48, DecodesToTheStoredValue) {
  for (const EncodeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Ties and values too small to store do not decode to the original, so the expectation is the
    // rounded value.
    EXPECT_EQ(decodeReal48(c.bytes), roundToStored(c.value));
  }
  // An exponent byte of 0 is +0 whatever the other bytes hold.
  const Extended zero = decodeReal48({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(zero, 0.0L);
  // -0 compares equal to 0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(zero));
}

TEST(Real48, RoundTrips) {
  // The fixed seed repeats the same values on each run.
  std::mt19937_64 random(48);
  for (int i = 0; i < 100000; ++i) {
    // Every nonzero byte image is a value, and encodes back to itself.
    const std::uint64_t r = random();
    Real48Bytes b;
    for (int j = 0; j < 6; ++j) b[j] = static_cast<std::uint8_t>(r >> (8 * j));
    // A zero exponent byte decodes to 0, which encodes as six zero bytes and would lose the other
    // five.
    if (b[0] == 0) b[0] = 1;
    ASSERT_EQ(hex(encodeReal48(decodeReal48(b))), hex(b));

    // Storing any value gives what decode(encode(value)) gives.
    const Extended x = ldexpl(static_cast<Extended>(random()), static_cast<int>(random() % 250) - 192) *
                       ((random() & 1) ? -1 : 1);
    // |x| is at most 2^64 × 2^57 = 2^121, so encoding cannot overflow, while the smallest values
    // fall below 2^-128 and become zero.
    ASSERT_EQ(decodeReal48(encodeReal48(x)), Real(x)) << static_cast<double>(x);
  }
}

// Death tests match only the child's standard error, hence the redirection; it happens in the
// child, so the parent's output stays as it was.
void encodeWithReportOnStderr(Extended x) {
  dup2(STDERR_FILENO, STDOUT_FILENO);  // the report is written to standard output
  encodeReal48(x);
}

TEST(Real48DeathTest, TooLargeEndsWithError205) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(encodeWithReportOnStderr(p2(127)), testing::ExitedWithCode(205), "Runtime error 205 at");
  // Below 2^127 before rounding; the tie carries it up to 2^127, which would need exponent byte
  // 256.
  EXPECT_EXIT(encodeWithReportOnStderr(-(2.0L - p2(-40)) * p2(126)), testing::ExitedWithCode(205),
              "Runtime error 205 at");
}

}  // namespace
