// Command line: options, usage and version texts, error reporter.
#pragma once
#include <cstdio>

#include "base/options.h"

namespace vrim {

// Reads argv in order into opt (which holds the defaults, its score matrix built from them);
// ends the process on -h, -v or a failure.
void ReadArguments(int argc, char** argv, Options& opt);
// Replaces the seeds of opt with the comma-separated patterns (as -p does; a bad pattern ends
// the process with the usage error naming the option name).
void ReadSeedPattern(Options& opt, const char* name, const char* patterns);
// Usage text with the parameter values of opt as figures, on out (a usage error writes it on
// the error stream; examples: with the block of example commands after it); PrintUsage
// writes it, examples included, on standard output and ends with status 0.
void WriteUsage(const Options& opt, FILE* out = stderr, bool examples = false);
[[noreturn]] void PrintUsage(const Options& opt);
[[noreturn]] void PrintVersion();
// "* Error : \" <prefix><subject><suffix> \"", the usage text (with the values of opt read so
// far), then the error status.
[[noreturn]] void UsageError(const Options& opt, const char* prefix, const char* subject,
                             const char* suffix);

}  // namespace vrim
