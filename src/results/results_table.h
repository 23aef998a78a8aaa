// The results of one rate sweep: per step the device rate and P and M of the
// three sources, with the pixel geometry of the six result charts.
#pragma once

#include <cstdint>

#include "platform/one_based.h"
#include "platform/stored_real.h"

constexpr int maxSteps = 20;

struct ResultsTable {
  std::int16_t count;      // while sweeping: the step being filled; after: steps filled
  std::int16_t stepWidth;  // pixels between the columns of adjacent steps
  std::int16_t mScale;     // pixels per unit of M
  std::int16_t pScale;     // pixels per unit of P; 400 once computed
  OneBased<OneBased<Real, 3>, maxSteps> P;  // P[i][k]
  OneBased<OneBased<Real, 3>, maxSteps> M;  // M[i][k]
  OneBased<Real, maxSteps> rate;            // device rate of step i
  OneBased<OneBased<std::int16_t, 3>, maxSteps> pY;  // screen row of P[i][k]
  OneBased<OneBased<std::int16_t, 3>, maxSteps> mY;  // screen row of M[i][k]
  OneBased<std::int16_t, maxSteps> stepX;            // screen column of step i
  Real maxM;  // the largest M[i][1] over the steps
};
