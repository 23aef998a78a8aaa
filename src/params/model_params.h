// The model parameters: the arrival rates of the three sources and the range
// of device rates a sweep runs through, with the parameter list's cursor and
// whether parameter entry was left with Esc. Held in memory only.
#pragma once

#include <cstdint>

#include "platform/one_based.h"
#include "platform/stored_real.h"

struct ModelParams {
  OneBased<Real, 3> sourceRate;  // arrival rate of sources 1..3
  Real rateFrom;                 // device rate of the first realization
  Real rateTo;                   // device rate at which a sweep ends
  Real rateStep;                 // increase of the device rate per realization
  std::uint16_t item;            // current row of the parameter list, 1..6
  bool escaped;                  // parameter entry was left with Esc
};

constexpr int kParameterRows = 6;

// Stores the three source rates, the first device rate, the step and the end
// rate (in that order: the step comes before the end rate) and clears
// `escaped`; `item` stays.
void setModelParams(Extended rate1, Extended rate2, Extended rate3, Extended from, Extended step,
                    Extended to, ModelParams& params);

// The field a row of the parameter list stands for: rows 1..3 the source
// rates, 4 rateFrom, 5 rateStep, 6 rateTo.
Real& parameterOfRow(int row, ModelParams& params);
