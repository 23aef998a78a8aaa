// The program in a window: the command line first (--help and --version
// need no window), then the SDL backend behind the platform services, then
// start-up and the main menu until "Выход".
#include <iostream>

#include "platform/sdl_backend.h"
#include "shell/program.h"
#include "shell/program_options.h"

int main(int argc, char** argv) {
  ProgramOptions options;
  int exitStatus = 0;
  if (!readProgramOptions(argc, argv, std::cout, std::cerr, exitStatus, options)) return exitStatus;
  applyProgramOptions(options, program);
  SdlBackend backend;
  setBackend(&backend);
  return runProgram();
}
