// The lines of the answer.
#include "batch/solve/solve_text.h"

#include <cstdio>

#include "batch/export/real_text.h"
#include "batch/messages.h"

// Turns a finished SolveOutcome into the text of the answer. formatSolveText hands a model file's
// outcome to formatVariantText and writes the textbook and program-grid ones itself; either way
// the answer line is assigned to `text`, dropping what it held, and the verification lines are
// appended when outcome.verified is set. Apart from half-widths and interval tests nothing is
// worked out here. The search must already have filled the members that belong to the question
// asked, because the branches read them without checking.
std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

// Six digits round 0.012345678 to 0.0123457. With the flag set the number is not looked at, so the
// flag passed must belong to that same value; callers whose values carry no flag pass false.
std::string valueText(double value, bool underflow) {
  if (underflow) return "<1e-290";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string targetsText(const SolveTargets& targets) {
  std::string text = "P <= " + valueText(targets.P, false);
  if (targets.hasM) text += " and M <= " + valueText(targets.M, false);
  return text;
}

namespace {

// "P1 0.00972, P2 0.01, P3 0.00838; M1 0.00181, M2 0.00182, M3 0.00179"
std::string exactValuesText(const ExactSolution& solution) {
  std::string text;
  // ExactSolution counts sources from 1, so k is index and label at once. All three are printed, a
  // source that is off included.
  for (int k = 1; k <= 3; ++k) {
    text += (k == 1 ? "P" : ", P") + std::to_string(k) + " " + valueText(solution.P[k], solution.underflowP[k]);
  }
  for (int k = 1; k <= 3; ++k) {
    text += (k == 1 ? "; M" : ", M") + std::to_string(k) + " " + valueText(solution.M[k], solution.underflowM[k]);
  }
  return text;
}

// A mean of 0.0123 with a half-width of 0.0004 gives "0.0123 ± 0.0004", so the interval runs from
// 0.0119 to 0.0127.
std::string meanText(const RunningMean& mean) {
  return valueText(mean.mean, false) + " ± " + valueText(halfWidth95(mean), false);
}

// "textbook model, shape 3, 4 places, lifo"; the places left out where they are the answer.
std::string modelText(const BatchOptions& options, bool withPlaces) {
  const TextbookSettings& t = options.textbook;
  // The leading std::string makes the + chain join strings; two bare literals would be pointers,
  // which cannot be added.
  return std::string("textbook model, shape ") + std::to_string(t.shape) + ", " +
         (withPlaces ? std::to_string(t.capacity) + " places, " : std::string()) +
         (t.order == QueueOrder::fifo ? "fifo" : "lifo");
}

// "P1 0.00972, P2 0.01; M1 0.00181, M2 0.00182" of a variant's exact values.
std::string variantValuesText(const VariantSolution& solution) {
  std::string text;
  // The vectors count from 0 and the labels from 1, so P[0] is printed as P1. The loops follow the
  // vectors' lengths, since a model file sets its own number of sources.
  for (std::size_t k = 0; k < solution.P.size(); ++k) {
    text += (k == 0 ? "P" : ", P") + std::to_string(k + 1) + " " + valueText(solution.P[k], false);
  }
  for (std::size_t k = 0; k < solution.M.size(); ++k) {
    text += (k == 0 ? "; M" : ", M") + std::to_string(k + 1) + " " + valueText(solution.M[k], false);
  }
  return text;
}

// The same of simulated means with their 95% half-widths.
std::string variantMeansText(const VariantSummaryStep& step) {
  std::string text;
  for (std::size_t k = 0; k < step.P.size(); ++k) {
    text += (k == 0 ? "P" : ", P") + std::to_string(k + 1) + " " + meanText(step.P[k]);
  }
  for (std::size_t k = 0; k < step.M.size(); ++k) {
    text += (k == 0 ? "; M" : ", M") + std::to_string(k + 1) + " " + meanText(step.M[k]);
  }
  return text;
}

std::string placesText(int places) { return std::to_string(places) + (places == 1 ? " place" : " places"); }

// "model file v.json: 2 sources, exponential service, 4 places, fifo, refuse"
// with `places` places; below 0 they are left out (where they are the answer).
std::string variantText(const BatchOptions& options, int places) {
  // Zero is a real buffer size here and prints as "0 places", which is why a negative number, and
  // not 0, stands for leaving the places out.
  const VariantModel& m = options.variant;
  return "model file " + nameText(options.modelFile) + ": " + std::to_string(m.sourceCount) +
         (m.sourceCount == 1 ? " source, " : " sources, ") + distributionName(m.service.kind) + " service, " +
         (places >= 0 ? placesText(places) + ", " : std::string()) + disciplineName(m.discipline) + ", " +
         whenFullName(m.whenFull);
}

// Chooses one of four sentences from two flags, exact or simulated and capacity or rate, then adds
// the verification. A capacity sentence passes -1 to variantText, because the file's own capacity
// is not the one the answer is about.
void formatVariantText(const BatchOptions& options, const SolveOutcome& outcome, std::string& text) {
  const std::string targets = targetsText(outcome.targets);
  const bool capacity = outcome.question == SolveQuestion::capacity;
  if (outcome.exact && capacity) {
    const VariantCapacitySearch& c = outcome.variantCapacity;
    text = "smallest buffer with every " + targets + " at device rate " + rateText(outcome.capacityRate) + ": " +
           placesText(c.capacity) + " (exact, " + variantText(options, -1) + "); there " +
           variantValuesText(c.solution);
    // The values one place below show how far the next smaller buffer is from the targets; c.below
    // holds them only when hasBelow is set.
    if (c.hasBelow) text += "; at " + placesText(c.capacity - 1) + " " + variantValuesText(c.below);
  } else if (outcome.exact) {
    const RateSearch& r = outcome.rate;
    text = "smallest device rate with every " + targets + ": " + rateText(r.rate) + " (exact, " +
           variantText(options, options.variant.capacity) +
           (r.metAtLowest ? "; met already at the slowest device the solution takes" : "") + "); there " +
           variantValuesText(outcome.variantSolution);
  } else if (capacity) {
    // Step c is the run at capacity c, and the search ends at the first capacity that meets the
    // targets. The last step is therefore the answer: for 3 places there are steps 0 to 3, and
    // back() is the one with 3.
    const std::vector<VariantSummaryStep>& tried = outcome.variantGrid.steps;
    const int answer = answerCapacity(outcome);
    text = "smallest buffer with every " + targets + " by its upper 95% bound at device rate " +
           rateText(outcome.capacityRate) + ": " + placesText(answer) + " (a simulation estimate, " +
           std::to_string(outcome.variantGrid.replications) + " replications at each capacity from 0 to " +
           std::to_string(answer) + " of " + variantText(options, -1) + "); there " + variantMeansText(tried.back());
    // With an answer of 0 there is a single step, and size() - 2 would wrap round to a huge index;
    // the test keeps that case out.
    if (answer > 0) text += "; at " + placesText(answer - 1) + " " + variantMeansText(tried[tried.size() - 2]);
  } else {
    // gridStep counts from 1 and the vector from 0. A gridStep of 0 means that no answer was found
    // and must not reach this line.
    const VariantSummaryStep& s = outcome.variantGrid.steps[static_cast<std::size_t>(outcome.gridStep - 1)];
    text = "first grid rate from which every " + targets + " by its upper 95% bound: " + rateText(s.rate) +
           " (a simulation estimate on the grid " + storedRealText(options.params.rateFrom) + " to " +
           storedRealText(options.params.rateTo) + " step " + storedRealText(options.params.rateStep) + ", " +
           std::to_string(outcome.variantGrid.replications) + " replications of " +
           variantText(options, options.variant.capacity) +
           (outcome.gridStep == 1 ? "; met already at --from, so the answer may lie below it" : "") + "); there " +
           variantMeansText(s);
  }
  text += "\n";
  if (!outcome.verified) return;
  // The verification is compared with the exact values at the answer, so answerVariantSolution
  // must have a solution to give whenever verified is set.
  const VariantSummaryStep& v = outcome.variantVerification;
  const VariantSolution& exact = answerVariantSolution(outcome);
  const int places = capacity ? answerCapacity(outcome) : options.variant.capacity;
  // The number of simulations is read from the count of the first source's P mean; with no sources
  // it is written as 0.
  text += "verified by " + std::to_string(v.P.empty() ? 0 : v.P[0].count) + " simulations of " +
          variantText(options, places) + " at device rate " + rateText(answerRate(outcome)) + " (95% intervals" +
          (v.capped > 0 ? ", " + std::to_string(v.capped) + " ended at the event cap" : std::string()) + "):\n";
  for (std::size_t k = 0; k < v.P.size(); ++k) {
    // The lambda's parameter `exact` is one number and hides the solution of the same name outside
    // it.
    const auto beside = [](const RunningMean& mean, double exact) {
      return meanText(mean) + " (exact " + valueText(exact, false) + ", " +
             (insideInterval(mean, exact) ? "inside" : "OUTSIDE") + ")";
    };
    text += "  source " + std::to_string(k + 1) + ": P " + beside(v.P[k], exact.P[k]) + "; M " +
            beside(v.M[k], exact.M[k]) + "\n";
  }
}

}  // namespace

// For the textbook and program models a capacity question has only an exact sentence, so the
// question is tested before outcome.exact; a rate question can be answered exactly or from the
// grid.
void formatSolveText(const BatchOptions& options, const SolveOutcome& outcome, std::string& text) {
  if (outcome.variant) {
    formatVariantText(options, outcome, text);
    return;
  }
  const std::string targets = targetsText(outcome.targets);
  if (outcome.question == SolveQuestion::capacity) {
    const CapacitySearch& c = outcome.capacity;
    text = "smallest buffer with every " + targets + " at device rate " + rateText(outcome.capacityRate) + ": " +
           std::to_string(c.capacity) + (c.capacity == 1 ? " place" : " places") + " (exact, " +
           modelText(options, false) + "); there " + exactValuesText(c.solution);
    if (c.hasBelow) {
      // The singular depends on the number printed, capacity - 1, so it is an answer of 2 that
      // gives "1 place".
      text += "; at " + std::to_string(c.capacity - 1) + (c.capacity == 2 ? " place " : " places ") +
              exactValuesText(c.below);
    }
    text += "\n";
  } else if (outcome.exact) {
    const RateSearch& r = outcome.rate;
    text = "smallest device rate with every " + targets + ": " + rateText(r.rate) + " (exact, " +
           modelText(options, true) + (r.metAtLowest ? "; met already at the slowest device the solution takes" : "") +
           "); there " + exactValuesText(r.solution) + "\n";
  } else {
    // This step array is indexed by gridStep directly, unlike the variant's vector, which needs
    // gridStep - 1.
    const SummaryStep& s = outcome.summary.step[outcome.gridStep];
    text = "first grid rate from which every " + targets + " by its upper 95% bound: " +
           storedRealText(s.rate) + " (a simulation estimate on the grid " +
           storedRealText(options.params.rateFrom) + " to " + storedRealText(options.params.rateTo) + " step " +
           storedRealText(options.params.rateStep) + ", " + std::to_string(outcome.summary.replications) +
           " replications of the program's model" +
           (outcome.gridStep == 1 ? "; met already at --from, so the answer may lie below it" : "") + "); there";
    for (int k = 1; k <= 3; ++k) text += (k == 1 ? " P" : ", P") + std::to_string(k) + " " + meanText(s.P[k]);
    for (int k = 1; k <= 3; ++k) text += (k == 1 ? "; M" : ", M") + std::to_string(k) + " " + meanText(s.M[k]);
    text += "\n";
  }
  // The answer line is complete with its newline here, so without a verification the text can end
  // at this point.
  if (!outcome.verified) return;
  const Verification& v = outcome.verification;
  const ExactSolution& exact = answerSolution(outcome);
  text += "verified by " + std::to_string(v.replications) + " simulations of the textbook model at device rate " +
          rateText(answerRate(outcome)) + " (95% intervals" +
          (v.capped > 0 ? ", " + std::to_string(v.capped) + " ended at the event cap" : std::string()) + "):\n";
  for (int k = 1; k <= 3; ++k) {
    // A source with rate 0 sends nothing, so it has no interval to set beside an exact value. Its
    // line is left out and the others keep their numbers: with source 2 off, the lines are for 1
    // and 3.
    if (!(options.params.sourceRate[k].value() > 0)) continue;
    // The underflow flags change only what is printed. insideInterval tests the stored number,
    // even where the text says "<1e-290".
    text += "  source " + std::to_string(k) + ": P " + meanText(v.P[k]) + " (exact " +
            valueText(exact.P[k], exact.underflowP[k]) + ", " + (insideInterval(v.P[k], exact.P[k]) ? "inside" : "OUTSIDE") +
            "); M " + meanText(v.M[k]) + " (exact " + valueText(exact.M[k], exact.underflowM[k]) + ", " +
            (insideInterval(v.M[k], exact.M[k]) ? "inside" : "OUTSIDE") + ")\n";
  }
}
