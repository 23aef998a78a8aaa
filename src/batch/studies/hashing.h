// The hashes and the seed mixing that name a study's scenarios, units and
// model files: FNV-1a over a canonical text, and SplitMix64's output
// function for a unit's seed.
#pragma once

#include <cstdint>
#include <string>

std::uint64_t fnv1a64(const std::string& text);
std::uint64_t mixSeed(std::uint64_t studySeed, std::uint64_t identity);
// The 16 hexadecimal digits of `hash`.
std::string hashText(std::uint64_t hash);
// The first 12 hexadecimal digits of `hash`.
std::string shortHash(std::uint64_t hash);
