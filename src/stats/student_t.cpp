// Student's t quantile from Boost.Math, which inverts the distribution to
// full double precision for any number of degrees of freedom.
#include "stats/student_t.h"

#include <boost/math/distributions/students_t.hpp>

namespace {

double computeQuantile975(int degreesOfFreedom) {
  const boost::math::students_t_distribution<double> t(degreesOfFreedom);
  return boost::math::quantile(t, 0.975);
}

// The small counts are asked for over and over (a stopping rule tests its
// batches every time one closes): those are worked out once, on first use.
constexpr int kTabulatedDegrees = 64;

}  // namespace

double studentQuantile975(int degreesOfFreedom) {
  static const struct Table {
    double value[kTabulatedDegrees + 1];
    Table() {
      for (int d = 1; d <= kTabulatedDegrees; ++d) value[d] = computeQuantile975(d);
    }
  } table;
  if (degreesOfFreedom < 1) degreesOfFreedom = 1;
  if (degreesOfFreedom <= kTabulatedDegrees) return table.value[degreesOfFreedom];
  return computeQuantile975(degreesOfFreedom);
}
