// The scenarios and units of a study: the documented order of the
// combinations, the identities and the seeds.
#include "batch/studies/units.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "batch/options.h"

namespace {

Study studyOf(const std::string& text) {
  Study study;
  std::string problem;
  EXPECT_TRUE(parseStudy("s.json", text, study, problem)) << problem;
  return study;
}

TEST(StudyUnits, CombinationsInTheDocumentedOrder) {
  // Both models: the program's model takes sources, rates and maxEvents
  // only; the last field changes fastest.
  const Study study = studyOf(R"({"name": "n", "seed": 1, "model": ["program", "textbook"],
      "sources": [[1, 2, 3], [4, 5, 6]], "capacity": [2, 3], "order": ["lifo", "fifo"], "replications": 2})");
  ASSERT_EQ(scenarioCount(study), 2 + 2 * 2 * 2);
  ASSERT_EQ(unitCount(study), 2 * 10);
  const char* expected[] = {
      "program 1,2,3 - -",  "program 4,5,6 - -",  "textbook 1,2,3 2 lifo", "textbook 1,2,3 2 fifo",
      "textbook 1,2,3 3 lifo", "textbook 1,2,3 3 fifo", "textbook 4,5,6 2 lifo", "textbook 4,5,6 2 fifo",
      "textbook 4,5,6 3 lifo", "textbook 4,5,6 3 fifo",
  };
  for (int s = 1; s <= 10; ++s) {
    Scenario scenario;
    scenarioAt(study, s, scenario);
    const auto orDash = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
    EXPECT_EQ(scenario.value[kStudyModel] + " " + scenario.value[kStudySources] + " " +
                  orDash(scenario.value[kStudyCapacity]) + " " + orDash(scenario.value[kStudyOrder]),
              expected[s - 1])
        << "scenario " << s;
  }
  // Unit k is replication (k-1) mod 2 + 1 of scenario (k-1) div 2 + 1.
  Scenario scenario{};
  Unit unit;
  unitAt(study, 7, scenario, unit);
  EXPECT_EQ(unit.scenario, 4);
  EXPECT_EQ(unit.replication, 1);
  EXPECT_EQ(unit.folder, scenario.id + "/rep-001");
  unitAt(study, 20, scenario, unit);
  EXPECT_EQ(unit.scenario, 10);
  EXPECT_EQ(unit.replication, 2);
}

TEST(StudyUnits, HashIsFnv1a) {
  // The published test vectors of 64-bit FNV-1a.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325u);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8u);
  EXPECT_EQ(shortHash(0x85944171f73967e8u), "85944171f739");
  EXPECT_EQ(unitReplicationFolder(7), "rep-007");
  EXPECT_EQ(unitReplicationFolder(1234), "rep-1234");
}

TEST(StudyUnits, IdentityIsTheParametersAlone) {
  // The same scenario written another way, in another study with other
  // lists around it, is the same scenario with the same units and seeds.
  const Study a = studyOf(R"({"name": "a", "seed": 5, "model": "textbook", "capacity": [2, 4],
                              "sources": [100, 101, 92], "replications": 2})");
  const Study b = studyOf(R"({"name": "b", "seed": 5, "model": "textbook", "capacity": [8, 4, 1],
                              "sources": [100.0, 1.01e2, 92], "rates": {"from": 20.0, "to": 30, "step": 1},
                              "replications": 3})");
  Scenario sa, sb;
  scenarioAt(a, 2, sa);  // capacity 4
  scenarioAt(b, 2, sb);
  EXPECT_EQ(sa.canonical, sb.canonical);
  EXPECT_EQ(sa.id, sb.id);
  EXPECT_EQ(sa.canonical,
            "model=textbook\nsources=100,101,92\nrates=20,30,1\nshape=3\ncapacity=4\norder=lifo\n"
            "precision=0.1\nmaxEvents=100000000\nexact=false\n");
  EXPECT_EQ(sa.id, shortHash(fnv1a64(sa.canonical)));
  Unit ua, ub;
  unitOf(a, sa, 2, ua);
  unitOf(b, sb, 2, ub);
  EXPECT_EQ(ua.identity, ub.identity);
  EXPECT_EQ(ua.seed, ub.seed);
  EXPECT_NE(ua.number, ub.number);  // the numbers are the study's own

  // Another study seed gives every unit another seed; the replications of a
  // scenario and the scenarios all differ.
  const Study c = studyOf(R"({"name": "a", "seed": 6, "model": "textbook", "capacity": [2, 4],
                              "sources": [100, 101, 92], "replications": 2})");
  Unit uc;
  unitOf(c, sa, 2, uc);
  EXPECT_EQ(uc.identity, ua.identity);
  EXPECT_NE(uc.seed, ua.seed);
  std::set<std::uint64_t> seeds;
  std::set<std::string> folders;
  Scenario s{};
  Unit u;
  for (int k = 1; k <= unitCount(a); ++k) {
    unitAt(a, k, s, u);
    seeds.insert(u.seed);
    folders.insert(u.folder);
    EXPECT_EQ(u.seed, mixSeed(5, u.identity));
  }
  EXPECT_EQ(seeds.size(), 4u);
  EXPECT_EQ(folders.size(), 4u);
}

TEST(StudyUnits, UnitIsThePlainSweepWithItsSeed) {
  const Study study = studyOf(R"({"name": "n", "seed": 3, "model": ["program", "textbook"], "exact": true,
                                  "order": "fifo", "maxEvents": 5000, "rates": {"from": 20, "to": 22}})");
  Scenario scenario{};
  Unit unit;
  BatchOptions options;
  std::string problem;

  unitAt(study, 1, scenario, unit);  // the program's model: a fixed clock from the seed
  ASSERT_TRUE(unitOptions(scenario, unit, "d", options, problem)) << problem;
  EXPECT_EQ(options.model, SweepModel::program);
  EXPECT_TRUE(options.clockFixed);
  const std::uint64_t hundredths = unit.seed % 8640000;
  EXPECT_EQ(options.clock.hundredths, hundredths % 100);
  EXPECT_EQ(options.clock.hours, hundredths / 360000);
  EXPECT_EQ(options.maxEvents, 5000u);
  EXPECT_FALSE(options.exact);  // the program's model takes no exact values
  EXPECT_EQ(options.outDir, "d");

  unitAt(study, 2, scenario, unit);  // the textbook model: the seed itself
  ASSERT_TRUE(unitOptions(scenario, unit, "d", options, problem)) << problem;
  EXPECT_EQ(options.model, SweepModel::textbook);
  EXPECT_TRUE(options.textbook.seedGiven);
  EXPECT_EQ(options.textbook.seed, unit.seed);
  EXPECT_EQ(options.textbook.order, QueueOrder::fifo);
  EXPECT_TRUE(options.exact);
  EXPECT_EQ(options.params.rateTo.value(), 22);
}

}  // namespace
