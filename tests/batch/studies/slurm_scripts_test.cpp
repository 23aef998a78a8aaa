// The Slurm scripts of a study: the array's ranges and what each script
// runs. (The real cluster is started by slurm_test.sh.)
#include "batch/studies/slurm.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Compares generated script text with literals, so no script is run here. Unit numbers go one at a
// time into ArrayRanges, which joins neighbours into ranges; a study and a request then go through
// unitsScript and mergeScript, with names and paths chosen to need replacing or quoting.
TEST(SlurmScripts, ArrayRanges) {
  const struct {
    std::initializer_list<std::int64_t> units;
    const char* text;
  } cases[] = {
      {{7}, "7"},
      {{1, 2, 3}, "1-3"},
      {{1, 2, 3, 5, 7, 8, 9}, "1-3,5,7-9"},
      {{2, 4, 6}, "2,4,6"},
      {{9999, 10000}, "9999-10000"},
  };
  for (const auto& c : cases) {
    ArrayRanges ranges;
    // Units arrive in ascending order. The count is of units, not of ranges: 1-3,5,7-9 is three
    // ranges but counts 7.
    for (const std::int64_t unit : c.units) ranges.add(unit);
    EXPECT_EQ(ranges.text(), c.text);
    EXPECT_EQ(ranges.count(), static_cast<std::int64_t>(c.units.size()));
  }
}

TEST(SlurmScripts, TasksRunOneUnitEachAndTheMergeRunsAfter) {
  Study study;
  // Space, ampersand, space and quote become four underscores in the job name, and the closing
  // quote a fifth.
  study.name = "rates & \"orders\"";
  const SlurmRequest request{"/opt/smo batch/smo-batch", "/home/o'neil/s.json", "/scratch/d", 8, true, false,
                             {"--partition=short", "--time=10"}};
  const std::string units = unitsScript(study, request, "1-3,5%8");
  // The quote in o'neil ends the shell string, is escaped alone, and opens it again: 'o'\''neil'.
  EXPECT_EQ(units,
            "#!/bin/bash\n"
            "#SBATCH --job-name=smo-rates____orders_\n"
            "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n"
            "#SBATCH --output=/scratch/d/slurm/unit-%a.log\n"
            "#SBATCH --partition=short\n#SBATCH --time=10\n"
            "#SBATCH --array=1-3,5%8\n"
            "# One unit of the study per task (unit: the task's index plus the argument, 0 when none);\n"
            "# smo-batch leaves a complete unit alone.\n"
            "exec '/opt/smo batch/smo-batch' --study '/home/o'\\''neil/s.json' --out '/scratch/d' "
            "--unit \"$((SLURM_ARRAY_TASK_ID + ${1:-0}))\"\n");
  // Without an array of its own, the arrays come on sbatch's command line.
  const std::string windowed = unitsScript(study, request, "");
  EXPECT_EQ(windowed.find("#SBATCH --array"), std::string::npos) << windowed;
  EXPECT_NE(windowed.find("# The arrays are given on sbatch's command line"), std::string::npos) << windowed;
  const std::string merge = mergeScript(study, request);
  EXPECT_NE(merge.find("#SBATCH --output=/scratch/d/slurm/merge.log\n"), std::string::npos) << merge;
  // The newline ends the expected text, so --report must be the last argument.
  EXPECT_NE(merge.find("--out '/scratch/d' --merge --report\n"), std::string::npos) << merge;
}

}  // namespace
