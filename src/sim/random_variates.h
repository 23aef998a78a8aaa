// The random variates: one uniform generator seeded from the time of day,
// Erlang intervals of order 3 for the sources, the constant service time.
#pragma once

#include <cstdint>

#include "platform/stored_real.h"

extern std::uint32_t randSeed;  // the generator's state

Real uniformRandom();                      // 0 <= u < 1; advances randSeed
void seedFromClock();                      // randSeed from the time of day
void seedSourceStream(Real& sourceRate);   // reseeds from the clock; the rate is not used
void seedDeviceStream(Real& deviceRate);   // reseeds from the clock; the rate is not used
void erlangTime(Real& result, Real& lambda);  // an Erlang time of order 3 with phase rate lambda
Real deterministicTime(Real& rate);        // 1 / rate
