// Student's t distribution: the quantile the 95% confidence intervals take,
// for the batch means of the textbook engine and for the replications.
#pragma once

// The 0.975 quantile of Student's t with `degreesOfFreedom` degrees of
// freedom: the t with P(|T| <= t) = 0.95. Any count of 1 or more; below 1
// it is taken as 1. Large counts tend to the normal distribution's
// 1.959963984540054.
double studentQuantile975(int degreesOfFreedom);
