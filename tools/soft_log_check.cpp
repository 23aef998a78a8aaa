// Checks the software logarithm (soft_extended.cpp) on every draw of the
// generator, x = n / 2^32 for n = 1 ... 2^32 − 1, the only arguments the
// model takes the logarithm of: against the x87 unit's logl, and its fast
// road (double-double) against its slow one (quads) alone. Prints the count
// of results that differ from the unit's (and the first few) and exits 1
// when the two roads ever differ.
//
//   soft_log_check [THREADS [STEP]]   (STEP > 1 checks every STEP-th n only)
//
// Built on x86-64, where long double is the unit's format.
#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/soft_extended.h"

static_assert(LDBL_MANT_DIG == 64, "the check compares against the x87 unit's long double");

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency();
  const std::uint64_t step = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  constexpr std::uint64_t kCount = std::uint64_t{1} << 32;
  std::atomic<std::uint64_t> differing{0}, checked{0}, roadsApart{0};
  std::mutex printing;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::uint64_t localDiffering = 0, localChecked = 0, localRoadsApart = 0;
      for (std::uint64_t n = 1 + t * step; n < kCount; n += threads * step) {
        const long double x = static_cast<long double>(n) * 0x1p-32L;
        const long double unit = logl(x);
        const SoftExtended soft = logl(SoftExtended(x));
        const SoftExtended byQuads = loglByQuads(SoftExtended(x));
        if (byQuads.mantissa() != soft.mantissa() || byQuads.biasedExponent() != soft.biasedExponent() ||
            byQuads.negative() != soft.negative()) {
          ++localRoadsApart;
          std::lock_guard<std::mutex> lock(printing);
          std::printf("n = %" PRIu64 ": the two roads differ\n", n);
        }
        std::uint64_t unitMantissa;
        std::uint16_t unitSignExponent;
        std::memcpy(&unitMantissa, &unit, 8);
        std::memcpy(&unitSignExponent, reinterpret_cast<const char*>(&unit) + 8, 2);
        const std::uint16_t softSignExponent =
            static_cast<std::uint16_t>(soft.biasedExponent() | (soft.negative() ? 0x8000 : 0));
        ++localChecked;
        if (unitMantissa != soft.mantissa() || unitSignExponent != softSignExponent) {
          if (++localDiffering <= 5) {
            std::lock_guard<std::mutex> lock(printing);
            std::printf("n = %" PRIu64 ": unit %04x %016" PRIx64 ", software %04x %016" PRIx64 "\n", n,
                        unitSignExponent, unitMantissa, softSignExponent, soft.mantissa());
          }
        }
      }
      differing += localDiffering;
      roadsApart += localRoadsApart;
      checked += localChecked;
    });
  }
  for (std::thread& thread : pool) thread.join();
  std::printf("%" PRIu64 " arguments checked, %" PRIu64 " differ from the unit's, %" PRIu64
              " between the two roads\n",
              checked.load(), differing.load(), roadsApart.load());
  return roadsApart.load() == 0 ? 0 : 1;
}
