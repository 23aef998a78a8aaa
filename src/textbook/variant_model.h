// A variant of the textbook model, as a model file describes it: 1 to 16
// sources, each sending requests at intervals of its own distribution; one
// device whose service times follow one distribution; a buffer of 0 to 64
// places (0: a pure loss system, a request that finds the device busy is
// refused); the discipline by which the device takes a waiting request;
// and what happens to a request that finds every place taken.
//
// Sources are numbered 1 to n in the order the file lists them; with the
// priority discipline a lower number goes first. The request in service is
// never interrupted, and it is not in the buffer.
//
// Per source: P = (refused + displaced) / arrived; M = the mean time in the
// buffer per arrived request (a refused one counts 0, a displaced one the
// time it waited) = L / lambda, L the time-average number of its requests
// waiting and lambda = 1 / the mean interval; T = the mean time in the
// system per admitted request (not refused on arrival): its wait, and its
// service if it is served. U is the device's busy share of the time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/one_based.h"
#include "textbook/distributions.h"

constexpr int kMaxVariantSources = 16;
constexpr int kMaxVariantCapacity = 64;

enum class Discipline : std::uint8_t {
  fifo,      // the request that came first
  lifo,      // the request that came last
  priority,  // the lowest source number, first come first within a source
  random,    // any waiting request, each as likely
};

enum class WhenFull : std::uint8_t {
  refuse,                  // the newcomer is refused
  displaceNewest,          // the request that came last leaves the buffer, refused, for the newcomer
  displaceLowestPriority,  // the newest request of the highest source number above the newcomer's
                           // leaves, refused; with none above it the newcomer is refused
};

struct VariantModel {
  int sourceCount;                                       // 1 to kMaxVariantSources
  OneBased<Distribution, kMaxVariantSources> interval;   // source k's arrival interval
  Distribution service;
  int capacity;                                          // 0 to kMaxVariantCapacity
  Discipline discipline;
  WhenFull whenFull;
};

// Reads a model file's text (JSON); false with one line in `problem` that
// names the wrong field ("sources[2].cv: ..."), and nothing else checked.
bool readVariantModel(const std::string& text, VariantModel& model, std::string& problem);
// The model as a JSON text, in the file's own form (what run.json records).
std::string variantModelJson(const VariantModel& model);

// Every source and the service are phase-type.
bool allPhaseType(const VariantModel& model);
// The device rate: 1 / the mean service time.
inline double deviceRateOf(const VariantModel& model) { return 1.0 / model.service.mean; }
// The model with its service time scaled to the mean 1 / deviceRate.
VariantModel atDeviceRate(const VariantModel& model, double deviceRate);

const char* disciplineName(Discipline discipline);
const char* whenFullName(WhenFull whenFull);
