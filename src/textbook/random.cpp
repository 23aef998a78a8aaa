// Seeding of the textbook engine's generator.
#include "textbook/random.h"

void seedTextbookRandom(std::uint64_t seed, TextbookRandom& random) {
  std::uint64_t x = seed;
  for (std::uint64_t& word : random.state) word = splitMix64(x);
}
