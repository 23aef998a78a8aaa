// The parameter record: the order setModelParams takes its values in, and
// the field behind each row of the list.
#include "params/model_params.h"

#include <gtest/gtest.h>

TEST(SetModelParams, StoresStepBeforeEndRateAndClearsEscapedKeepingItem) {
  ModelParams params{};
  params.item = 4;
  params.escaped = true;

  setModelParams(100, 101, 92, 20, 1, 30, params);

  EXPECT_EQ(params.sourceRate[1].value(), 100);
  EXPECT_EQ(params.sourceRate[2].value(), 101);
  EXPECT_EQ(params.sourceRate[3].value(), 92);
  EXPECT_EQ(params.rateFrom.value(), 20);
  EXPECT_EQ(params.rateStep.value(), 1);  // fifth value
  EXPECT_EQ(params.rateTo.value(), 30);   // sixth value
  EXPECT_EQ(params.item, 4);
  EXPECT_FALSE(params.escaped);
}

TEST(ParameterOfRow, MapsRowsToFieldsWithStepAboveEndRate) {
  ModelParams params{};
  const struct {
    int row;
    Real* field;
  } cases[] = {
      {1, &params.sourceRate[1]}, {2, &params.sourceRate[2]}, {3, &params.sourceRate[3]},
      {4, &params.rateFrom},      {5, &params.rateStep},      {6, &params.rateTo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(&parameterOfRow(c.row, params), c.field);
  }
}
