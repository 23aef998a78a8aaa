// smo-batch's outputs through the one file writer, and the removal of their
// temporary files on SIGINT, SIGTERM and SIGHUP.
#include "batch/export/output_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "batch/messages.h"

namespace {

volatile sig_atomic_t deferring = 0;  // a SignalDeferral is in force
volatile sig_atomic_t pending = 0;    // the signal kept for the end of the work under way; 0: none
const std::atomic<int>* followed = nullptr;  // a parent's stop request (replications), or none

void removeTemporaries(int signal) {
  // While a sweep runs the first signal is kept: the sweep stops at its
  // next check, what finished is written, and then the process ends by it.
  // A second one, or one at any other time, ends the process at once.
  if (deferring != 0 && pending == 0) {
    pending = signal;
    return;
  }
  removePendingTemporaryFiles();  // the outputs' and a save of laststat.rez under way
  // The default action back, and SA_NODEFER lets the signal through at
  // once: the process ends by it, with the status a shell shows for it (130
  // for SIGINT, 143 for SIGTERM).
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// "could not write NAME: <the system's reason>", whatever step failed.
bool failed(const std::string& name, const FileFault& fault, std::string& problem) {
  problem = problemLine("could not write " + name + ": " + std::strerror(fault.error != 0 ? fault.error : ENOSPC));
  return false;
}

}  // namespace

OutputSignalGuard::OutputSignalGuard() {
  struct sigaction action {};
  action.sa_handler = &removeTemporaries;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  ::sigaction(SIGINT, &action, &interrupt_);
  ::sigaction(SIGTERM, &action, &terminate_);
  ::sigaction(SIGHUP, &action, &hangUp_);  // a closed terminal ends a run as SIGTERM does, with status 129
}

SignalDeferral::SignalDeferral() { deferring = 1; }

SignalDeferral::~SignalDeferral() { deferring = 0; }

int pendingSignal() { return pending != 0 ? static_cast<int>(pending) : followed != nullptr ? followed->load() : 0; }

void followStopRequests(const std::atomic<int>* request) { followed = request; }

void endByPendingSignal() {
  const int signal = pendingSignal();
  removePendingTemporaryFiles();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action ends the process
}

OutputSignalGuard::~OutputSignalGuard() {
  ::sigaction(SIGINT, &interrupt_, nullptr);
  ::sigaction(SIGTERM, &terminate_, nullptr);
  ::sigaction(SIGHUP, &hangUp_, nullptr);
}

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "other";
  }
}

std::string stoppedBy(int signal) {
  return std::string(signal == SIGINT ? "interrupted by " : "ended by ") + stopSignalName(signal);
}

bool beginOutput(const std::string& name, FileReplacement& out, std::string& problem) {
  FileFault fault;
  return beginReplacement(name.c_str(), out, fault) || failed(name, fault, problem);
}

bool writeOutput(FileReplacement& out, std::string_view bytes, std::string& problem) {
  FileFault fault;
  return writeReplacement(out, bytes.data(), bytes.size(), fault) || failed(out.path, fault, problem);
}

bool finishOutput(FileReplacement& out, std::string& problem) {
  FileFault fault;
  return finishReplacement(out, fault) || failed(out.path, fault, problem);
}

void abandonOutput(FileReplacement& out) { abandonReplacement(out); }

bool writeOutputFile(const std::string& name, const std::string& bytes, std::string& problem) {
  FileReplacement out;
  return beginOutput(name, out, problem) && writeOutput(out, bytes, problem) && finishOutput(out, problem);
}

bool outOfMemory(const std::string& name, std::string& problem) {
  problem = problemLine("could not write " + name + ": out of memory");
  return false;
}

bool writeMadeFile(const std::string& name, const std::function<void(std::string& bytes)>& make,
                   std::string& problem) {
  try {
    std::string bytes;
    make(bytes);
    return writeOutputFile(name, bytes, problem);
  } catch (const std::bad_alloc&) {
    return outOfMemory(name, problem);
  } catch (const std::runtime_error& error) {
    problem = problemLine("could not write " + name + ": " + error.what());
    return false;
  }
}
