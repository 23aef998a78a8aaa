// The command line of a unit's sweep, made from its scenario's canonical
// texts and read back by the same option parser the command line uses.
#include "batch/studies/unit_options.h"

#include "batch/messages.h"
#include "batch/options.h"
#include "batch/replications/seeds.h"
#include "platform/clock.h"

std::vector<std::string> unitArguments(const Scenario& scenario, const Unit& unit, const std::string& outDir) {
  std::vector<std::string> args;
  const auto add = [&](const char* option, const std::string& value) {
    args.emplace_back(option);
    args.push_back(value);
  };
  if (scenario.variant) {
    add("--model-file", scenario.modelPath);
  } else {
    add("--model", scenario.value[kStudyModel]);
    add("--sources", scenario.value[kStudySources]);
  }
  // The range "from,to,step"; a variant without one runs at its file's own
  // device rate.
  const std::string& rates = scenario.value[kStudyRates];
  if (!rates.empty()) {
    const std::size_t first = rates.find(',');
    const std::size_t second = rates.find(',', first + 1);
    add("--from", rates.substr(0, first));
    add("--to", rates.substr(first + 1, second - first - 1));
    add("--step", rates.substr(second + 1));
  }
  if (scenario.variant) {
    add("--precision", scenario.value[kStudyPrecision]);
    add("--seed", std::to_string(unit.seed));
    if (scenario.value[kStudyExact] == "true") args.emplace_back("--exact");
  } else if (scenario.textbook) {
    add("--shape", scenario.value[kStudyShape]);
    add("--capacity", scenario.value[kStudyCapacity]);
    add("--order", scenario.value[kStudyOrder]);
    add("--precision", scenario.value[kStudyPrecision]);
    add("--seed", std::to_string(unit.seed));
    if (scenario.value[kStudyExact] == "true") args.emplace_back("--exact");
  } else {
    // The program's model seeds from the time of day.
    add("--clock", clockText(replicationClock(unit.seed, 1)));
  }
  add("--max-events", scenario.value[kStudyMaxEvents]);
  add("--out", outDir);
  return args;
}

bool unitOptions(const Scenario& scenario, const Unit& unit, const std::string& outDir, BatchOptions& options,
                 std::string& problem) {
  const std::vector<std::string> args = unitArguments(scenario, unit, outDir);
  std::vector<const char*> argv{kBatchName};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  BatchRequest request;
  parseBatchOptions(static_cast<int>(argv.size()), argv.data(), request);
  if (request.command != BatchCommand::runSweep) {
    problem = request.command == BatchCommand::refuse ? request.text : problemLine("not a sweep");
    return false;
  }
  options = request.options;
  return true;
}
