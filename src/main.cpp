// The program in a window: the SDL backend behind the platform services,
// then start-up and the main menu until "Выход".
#include "platform/sdl_backend.h"
#include "shell/program.h"

int main() {
  SdlBackend backend;
  setBackend(&backend);
  return runProgram();
}
