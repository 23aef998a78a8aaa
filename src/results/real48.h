// The six-byte real format of the results file: byte 0 the exponent biased
// by 129 (0 means zero), bytes 1..5 a 40-bit little-endian field holding
// 39 fraction bits and the sign in its top bit.
#pragma once

#include <array>
#include <cstdint>

#include "platform/stored_real.h"

using Real48Bytes = std::array<std::uint8_t, 6>;

// Rounds to 40 significant bits, to nearest, ties away from zero; below
// 2^-128 gives six zero bytes; too large ends the program with code 205.
Real48Bytes encodeReal48(Extended value);
// Exact; +0 whenever byte 0 is 0.
Extended decodeReal48(const Real48Bytes& bytes);
