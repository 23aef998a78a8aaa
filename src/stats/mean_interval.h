// The mean of one quantity over replications with its 95% confidence
// interval: a running mean and sum of squared deviations, fed one
// replication at a time, and Student's t quantile (stats/student_t.h) for
// the interval.
#pragma once

struct RunningMean {
  int count;          // values added
  double mean;        // their mean
  double sumSquares;  // sum of squared deviations from the mean
};

// Adds one value (Welford's update, so no sum grows with the count).
void addValue(double x, RunningMean& running);

// The sample standard deviation (count − 1 in the denominator); NaN below
// two values.
double sampleDeviation(const RunningMean& running);

// Half-width of the 95% confidence interval of the mean, Student's t with
// count − 1 degrees of freedom: t × s / √count. NaN below two values, where
// no interval exists.
double halfWidth95(const RunningMean& running);
