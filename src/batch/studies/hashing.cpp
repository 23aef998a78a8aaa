// The hashes and the seed mixing that name a study's scenarios, units and
// model files.
#include "batch/studies/hashing.h"

#include <cstdio>

std::uint64_t fnv1a64(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a's 64-bit offset basis
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3;  // the 64-bit FNV prime
  }
  return hash;
}

std::uint64_t mixSeed(std::uint64_t studySeed, std::uint64_t identity) {
  // SplitMix64's output function: every bit of the input reaches every bit
  // of the output.
  std::uint64_t z = studySeed ^ identity;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

std::string hashText(std::uint64_t hash) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string shortHash(std::uint64_t hash) { return hashText(hash).substr(0, 12); }
