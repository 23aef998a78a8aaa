// The scenarios and units of a study, found from their numbers alone, so a
// study of any size is walked one unit at a time and never held whole.
//
// Scenarios: for each model of "model" in the file's order (a study of
// model files has one: their variants), every combination of the values of
// the fields that model takes (the program's model: sources, rates,
// maxEvents; the textbook model: all but modelFile; a variant: modelFile,
// rates, precision, maxEvents, exact), in the order of StudyField with the last field changing fastest, each
// field's values in the file's order. Scenario 1 takes the first value of
// every field.
//
// Units: one scenario × one replication. Unit k (from 1) is replication
// r = (k − 1) mod R + 1 of scenario s = (k − 1) div R + 1, R the study's
// replications, so a scenario's replications are neighbours.
//
// Identity: a scenario's canonical text lists its model's fields as
// "field=value" lines (a variant's modelFile as the 16 hexadecimal digits
// of its model's hash, so a changed model is another scenario, whatever the
// file is called); its id is the first 12 hexadecimal digits of the
// 64-bit FNV-1a hash of that text, and it names the scenario's folder. A
// unit's identity is the FNV-1a hash of the scenario's text followed by
// "replication=r"; its seed is SplitMix64's mixing function of the study
// seed XOR that identity, so it depends on what the unit is, never on when
// or in which order it runs. The textbook model takes it as --seed; the
// program's model, which seeds from the time of day, as the fixed clock of
// (seed mod 8 640 000) hundredths after midnight.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/studies/hashing.h"
#include "batch/studies/scenario.h"
#include "batch/studies/study_file.h"

std::int64_t scenarioCount(const Study& study);
std::int64_t unitCount(const Study& study);

// Scenario `number` (1 .. scenarioCount).
void scenarioAt(const Study& study, std::int64_t number, Scenario& scenario);
// Unit `number` (1 .. unitCount) of its scenario.
void unitOf(const Study& study, const Scenario& scenario, int replication, Unit& unit);
// The scenario of unit `number`, and the unit.
void unitAt(const Study& study, std::int64_t number, Scenario& scenario, Unit& unit);

// "rep-" and the replication number, at least three digits.
std::string unitReplicationFolder(int replication);
