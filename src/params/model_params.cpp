// The model parameters: loading them and finding the field behind a row of
// the parameter list.
#include "params/model_params.h"

#include <cassert>

void setModelParams(Extended rate1, Extended rate2, Extended rate3, Extended from, Extended step,
                    Extended to, ModelParams& params) {
  params.sourceRate[1] = rate1;
  params.sourceRate[2] = rate2;
  params.sourceRate[3] = rate3;
  params.rateFrom = from;
  params.rateStep = step;
  params.rateTo = to;
  params.escaped = false;
}

Real& parameterOfRow(int row, ModelParams& params) {
  assert(row >= 1 && row <= kParameterRows);
  switch (row) {
    case 1:
    case 2:
    case 3:
      return params.sourceRate[row];
    case 4:
      return params.rateFrom;
    case 5:
      return params.rateStep;  // the list shows the step above the end rate
    default:
      return params.rateTo;
  }
}
