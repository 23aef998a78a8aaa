// Conversions between reals and text. Every text starts from the 18 leading
// decimal digits of the exact value (decimal_digits.h); the fixed and the
// exponential form then round on those digits, so what a screen or the event
// log shows is decided by the value held, not by a second binary rounding.
// Nothing here allocates: the live plot formats two numbers per point.
#include "platform/number_text.h"

#include <cmath>

#include "platform/decimal_digits.h"

namespace {

constexpr int kDigitCount = 18;
constexpr int kCapacity = static_cast<int>(sizeof(NumberText::chars));
constexpr int kFixedLimitExponent = 36;  // from 10^36 on, the fixed form gives way to the exponential one

// The digits of a value as characters, with its decimal exponent. A value of
// 0 has no digits; every digit past the end reads as '0'.
struct Digits {
  char digit[kDigitCount];
  int exponent;
  char at(int i) const { return (i >= 0 && i < kDigitCount) ? digit[i] : '0'; }
};

// Nine decimal digits of v < 10^9, two at a time.
void putNineDigits(std::uint32_t v, char* out) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  for (int i = 7; i >= 1; i -= 2) {
    const std::uint32_t pair = v % 100;
    v /= 100;
    out[i] = kPairs[2 * pair];
    out[i + 1] = kPairs[2 * pair + 1];
  }
  out[0] = static_cast<char>('0' + v);
}

Digits digitsFrom(const DecimalDigits& dd) {
  Digits d;
  // Two independent halves of nine digits each (10^9 = 1000000000).
  putNineDigits(static_cast<std::uint32_t>(dd.n / 1000000000u), d.digit);
  putNineDigits(static_cast<std::uint32_t>(dd.n % 1000000000u), d.digit + 9);
  d.exponent = dd.exponent;
  return d;
}

// Keeps the first `keep` digits (none when keep is negative); a first
// dropped digit of 5 or more adds one to the kept ones, carrying left, and a
// carry past the first digit leaves the digit 1 and raises the exponent.
void roundDigits(int keep, Digits& d) {
  if (keep >= kDigitCount) return;
  if (keep < 0) {
    for (char& c : d.digit) c = '0';
    return;
  }
  const bool up = d.digit[keep] >= '5';
  for (int i = keep; i < kDigitCount; ++i) d.digit[i] = '0';
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && d.digit[i] == '9') d.digit[i--] = '0';
  if (i >= 0) {
    ++d.digit[i];
  } else {
    d.digit[0] = '1';
    ++d.exponent;
  }
}

// A text under construction, before the field is applied.
struct Builder {
  char chars[kCapacity];
  int length = 0;
  void put(char c) {
    if (length < kCapacity) chars[length++] = c;
  }
};

// 10^0 .. 10^19, the powers of ten in 64 bits.
struct PowersOfTen {
  std::uint64_t value[20];
  constexpr PowersOfTen() : value() {
    value[0] = 1;
    for (int e = 1; e < 20; ++e) value[e] = value[e - 1] * 10;
  }
};
constexpr PowersOfTen kPowersOfTen;

// Of the 18 digits of a value, those of its integer part and `decimals`
// decimals are kept and the rest rounded off, half up, as the digit
// rounding does: the value in units of its last decimal. Defined where
// fewer than 18 digits would have to be made up, dropped >= 0.
std::uint64_t keptDigits(const DecimalDigits& dd, int dropped) {
  if (dropped > 19) return 0;
  if (dropped == 0) return dd.n;
  // + 5 × 10^(dropped − 1): a first dropped digit of 5 or more rounds up.
  return (dd.n + 5 * kPowersOfTen.value[dropped - 1]) / kPowersOfTen.value[dropped];
}

// Exactly `count` decimal digits of v < 10^count, zeros in front.
void putPadded(std::uint64_t v, int count, Builder& text) {
  char digits[20];
  for (int i = count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  for (int i = 0; i < count; ++i) text.put(digits[i]);
}

// The decimal digits of v with no zeros in front; "0" for 0.
void putUnsigned(std::uint64_t v, Builder& text) {
  int count = 1;
  for (std::uint64_t rest = v / 10; rest != 0; rest /= 10) ++count;
  putPadded(v, count, text);
}

// Spaces on the left up to `width`, then the first `maxLength` characters.
NumberText applyField(const Builder& text, int width, int maxLength) {
  NumberText result;
  const int pad = width > text.length ? width - text.length : 0;
  int limit = maxLength < kCapacity ? maxLength : kCapacity;
  if (limit < 0) limit = 0;
  result.length = 0;
  for (int i = 0; i < pad && result.length < limit; ++i) result.chars[result.length++] = ' ';
  for (int i = 0; i < text.length && result.length < limit; ++i) result.chars[result.length++] = text.chars[i];
  return result;
}

// Infinity and NaN never reach a stored real; they are named so that no
// digits are made up for them.
bool putNonFinite(Extended x, Builder& text) {
  if (std::isfinite(x)) return false;
  const char* name = std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
  for (const char* c = name; *c != '\0'; ++c) text.put(*c);
  return true;
}

// A finite value to be written: its 18 digits and its sign.
struct Decimal {
  DecimalDigits digits;
  bool negative;
};

// Every stored real is a double; its digits are taken from the double,
// which stays in a register, rather than from the ten bytes of an extended
// value.
Decimal decimalOf(Extended x) {
  const double asDouble = static_cast<double>(x);
  if (static_cast<Extended>(asDouble) == x) return {decimalDigits(asDouble), asDouble < 0};
  return {decimalDigits(x), x < 0};
}

void putExponential(const Decimal& v, int significant, Builder& text) {
  Digits d = digitsFrom(v.digits);
  roundDigits(significant, d);
  text.put(v.negative ? '-' : ' ');
  text.put(d.at(0));
  text.put('.');
  for (int i = 1; i < significant; ++i) text.put(d.at(i));
  text.put('E');
  const int e = d.exponent;
  text.put(e < 0 ? '-' : '+');
  int magnitude = e < 0 ? -e : e;  // at most 4951 for an extended value
  char exponentDigits[4];
  for (int i = 3; i >= 0; --i) {
    exponentDigits[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  for (char c : exponentDigits) text.put(c);
}

void putFixed(const Decimal& v, int decimals, Builder& text) {
  const DecimalDigits& dd = v.digits;
  if (dd.exponent >= kFixedLimitExponent) {
    putExponential(v, kDigitCount, text);
    return;
  }
  // Of the 18 digits, those of the integer part and the decimals are kept
  // and the rest, `dropped` of them, rounded off.
  const int dropped = kDigitCount - (dd.exponent + 1 + decimals);
  if (dropped >= 0) {
    // The kept digits as one integer, rounded half up on the dropped digits
    // as the digit rounding does: the value in units of the last decimal.
    // The live plot's labels take this path.
    const std::uint64_t kept = keptDigits(dd, dropped);
    if (v.negative) text.put('-');
    putUnsigned(kept / kPowersOfTen.value[decimals], text);
    if (decimals > 0) {
      text.put('.');
      putPadded(kept % kPowersOfTen.value[decimals], decimals, text);
    }
    return;
  }
  // More digits than the 18: they are written out, and zeros after them.
  const Digits d = digitsFrom(dd);
  if (v.negative) text.put('-');
  if (d.exponent < 0) {
    text.put('0');
  } else {
    for (int i = 0; i <= d.exponent; ++i) text.put(d.at(i));
  }
  if (decimals > 0) {
    text.put('.');
    // The j-th decimal is digit E + j; before the first digit it is a 0.
    for (int j = 1; j <= decimals; ++j) text.put(d.at(d.exponent + j));
  }
}

}  // namespace

FixedText formatFixedWithRange(double x, int width, int decimals, int maxLength) {
  FixedText result{formatFixed(x, width, decimals, maxLength), 1.0, 0.0};
  if (!(x >= 0.0) || decimals < 0 || decimals > kDigitCount || !std::isfinite(x)) return result;
  const DecimalDigits dd = decimalDigits(x);
  const int dropped = kDigitCount - (dd.exponent + 1 + decimals);
  // At least one digit dropped, so that a value of the next decade up,
  // which keeps one digit more, is still written from its rounded digits.
  if (dd.exponent >= kFixedLimitExponent || dropped < 1) return result;
  // The text is made from q, the value rounded half up to `decimals`
  // decimals, and from nothing else. Every y in [(q − ½) u, (q + ½) u), u the
  // unit of the last decimal, rounds to q, except where y's own 18-digit
  // rounding (at most half a unit of y's 18th digit, below 10^-17 y) carries
  // it over the upper end. The interval kept is narrowed at each end by
  // 10^-14 of the upper end, far more than that carry and than the rounding
  // of these sums and of the final conversions to double.
  const std::uint64_t q = keptDigits(dd, dropped);
  const Extended unit = 1.0L / static_cast<Extended>(kPowersOfTen.value[decimals]);
  const Extended upper = (static_cast<Extended>(q) + 0.5L) * unit;
  const Extended margin = upper * 1e-14L;
  // q = 0: every value from 0 up gives the text of 0 (the sign is written
  // only for negative values).
  const Extended lower = q == 0 ? 0.0L : (static_cast<Extended>(q) - 0.5L) * unit + margin;
  result.low = static_cast<double>(lower);
  result.high = static_cast<double>(upper - margin);
  return result;
}

NumberText formatFixed(Extended x, int width, int decimals, int maxLength) {
  Builder text;
  if (decimals < 0) decimals = 0;
  if (decimals > kDigitCount) decimals = kDigitCount;
  if (!putNonFinite(x, text)) putFixed(decimalOf(x), decimals, text);
  return applyField(text, width, maxLength);
}

NumberText formatExponential(Extended x, int width) {
  Builder text;
  if (!putNonFinite(x, text)) {
    int significant = width - 8;
    if (significant < 2) significant = 2;
    if (significant > kDigitCount) significant = kDigitCount;
    putExponential(decimalOf(x), significant, text);
  }
  return applyField(text, width, kCapacity);
}

NumberText formatInteger(std::int64_t n) {
  // Through the unsigned magnitude, so the most negative value has one too.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  NumberText result;
  result.length = 0;
  if (n < 0) result.chars[result.length++] = '-';
  while (count > 0) result.chars[result.length++] = reversed[--count];
  return result;
}

Extended parseReal(std::string_view text, int& errorPosition) {
  const int length = static_cast<int>(text.size());
  int i = 0;  // the first character not taken yet
  auto isDigit = [&](int at) { return at < length && text[at] >= '0' && text[at] <= '9'; };
  auto fail = [&](int at) {
    errorPosition = at + 1;  // length + 1 when the text ended too soon
    return 0.0L;
  };

  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // The digits before and after the point form one integer.
  Extended value = 0.0L;
  bool haveMantissa = false;
  int decimals = 0;
  while (isDigit(i)) {
    value = value * 10 + (text[i++] - '0');
    haveMantissa = true;
  }
  if (i < length && text[i] == '.') {
    ++i;
    haveMantissa = true;  // a point alone reads as 0
    while (isDigit(i)) {
      value = value * 10 + (text[i++] - '0');
      ++decimals;
    }
  }
  if (!haveMantissa) return fail(i);

  // 4998 = the largest exponent taken; a digit that would pass it is not taken.
  constexpr int kMaxExponent = 4998;
  int exponent = 0;
  if (i < length && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (!isDigit(i)) return fail(i);
    while (isDigit(i)) {
      const int next = exponent * 10 + (text[i] - '0');
      if (next > kMaxExponent) return fail(i);
      exponent = next;
      ++i;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != length) return fail(i);

  for (int d = 0; d < decimals; ++d) value /= 10;
  if (value != 0.0L) {
    // 10^4000 is the largest power taken in one step, well inside the
    // extended range, so only the value itself can overflow.
    for (int rest = exponent; rest > 0; rest -= 4000) value *= powl(Extended{10}, rest < 4000 ? rest : 4000);
    for (int rest = -exponent; rest > 0; rest -= 4000) value /= powl(Extended{10}, rest < 4000 ? rest : 4000);
  }
  // A value beyond the extended range fails as a whole: every character was
  // taken, so the position is the one after the text.
  if (!std::isfinite(value)) return fail(length);
  errorPosition = 0;
  if (value == 0.0L) return 0.0L;  // no negative zero
  return negative ? -value : value;
}
