// smo-batch: the rate sweep from the command line, with no window.
#include "batch/commands.h"

int main(int argc, char** argv) { return runBatch(argc, argv); }
