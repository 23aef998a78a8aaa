// The stationary vector of a finite Markov chain by state reduction
// (Grassmann, Taksar and Heyman): states are taken out one at a time, and
// the chance of leaving a state for the states still left is summed from
// its transition probabilities instead of being computed as 1 minus its
// self-loop, so no step subtracts and every probability keeps its relative
// accuracy, however nearly the chain falls apart into pieces that rarely
// reach one another.
#pragma once

#include <vector>

// `matrix` is the row-stochastic transition matrix, size x size, row-major;
// it is overwritten. States are taken out from the last to the first, and
// a row's entries left of its first non-zero entry are never touched, so a
// chain that moves down at most one level at a time (states numbered by
// level) is reduced within its band. Fills `stationary` (summing to 1) and
// returns true; returns false when some state has no way out to the states
// left (the chain is not irreducible, or a chance vanished in rounding).
bool reduceStates(std::vector<double>& matrix, int size, std::vector<double>& stationary);

// The first half of reduceStates, for a back-substitution of one's own:
// takes the states out and leaves in `matrix`, for every state s, the
// chances a(j, s) (j < s) of reaching s from j once the states above s are
// gone (column s above the diagonal) and of going from s to the states
// below (row s left of the diagonal), and in leave[s] the chance of
// leaving s for the states below it. The stationary weights then follow
// from w(s) leave[s] = sum over j < s of w(j) a(j, s). False as above.
bool eliminateStates(std::vector<double>& matrix, int size, std::vector<double>& leave);
