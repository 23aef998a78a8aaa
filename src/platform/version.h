// The program's version, as both programs print it (--version) and the
// batch run records it; set by the build from the project's version.
#pragma once

#ifndef SMO_VERSION
#define SMO_VERSION "unknown"
#endif

constexpr const char* kSmoVersion = SMO_VERSION;
