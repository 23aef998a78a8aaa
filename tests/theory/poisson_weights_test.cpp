// The weights of one service: a distribution, the time spent in all step
// counts adding up to the service time, and the time left adding up to
// half its square, from a nearly empty service to the longest solved.
#include "theory/poisson_weights.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PoissonWeights, SumToTheServiceAndItsTimeLeft) {
  const struct {
    double total, length;
  } kCases[] = {{293, 1e-4}, {293, 0.02}, {10, 0.1}, {293, 0.1}, {1, 499}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mean " << c.total * c.length);
    PoissonWeights w;
    computePoissonWeights(c.total, c.length, w);
    double point = 0.0, time = 0.0, remaining = 0.0;
    for (int j = 0; j <= w.last; ++j) {
      point += w.point[j];
      time += w.time[j];
      remaining += w.remaining[j];
    }
    EXPECT_NEAR(point, 1.0, 1e-13);
    EXPECT_NEAR(time, c.length, 1e-13 * c.length);
    EXPECT_NEAR(remaining, c.length * c.length / 2, 1e-13 * c.length * c.length);
    EXPECT_NEAR(w.point[0], std::exp(-c.total * c.length), 1e-15 * w.point[0]);
    EXPECT_LT(w.truncation, 1e-300);
    EXPECT_GT(w.last, c.total * c.length);
    // What the series adds after its first term, for the sums to know where to stop.
    EXPECT_NEAR(w.pointAfter[0], point - w.point[0], 1e-13 * w.pointAfter[0]);
    EXPECT_NEAR(w.timeAfter[0], time - w.time[0], 1e-13 * w.timeAfter[0]);
    EXPECT_NEAR(w.remainingAfter[0], remaining - w.remaining[0], 1e-13 * w.remainingAfter[0]);
    EXPECT_EQ(w.pointAfter[w.last], w.truncation);
  }
}

}  // namespace
