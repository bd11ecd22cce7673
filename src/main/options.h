// Command line: options, usage and version texts, error reporter.
#pragma once
#include <cstdio>
#include <string>

namespace vrim {

inline std::string gv_filename[2];
inline int gv_nb_files = 0;

// Reads argv in order, sets every parameter; ends the process on -h, -v or a failure.
void ReadArguments(int argc, char** argv);
// Usage text with the current parameter values as figures, on out (a usage error writes it
// on the error stream); PrintUsage writes it on standard output and ends with status 0.
void WriteUsage(FILE* out = stderr);
[[noreturn]] void PrintUsage();
[[noreturn]] void PrintVersion();
// "* Error : \" <prefix><subject><suffix> \"", the usage text, then the error status.
[[noreturn]] void UsageError(const char* prefix, const char* subject, const char* suffix);

}  // namespace vrim
