// The number of threads of a run (--threads).
#pragma once
#include <cstdint>

namespace vrim {

inline constexpr int32_t kMaxThreads = 256;
// The default never exceeds this: past it the strands and chains of one run give little.
inline constexpr int32_t kMaxDefaultThreads = 16;

// The CPUs this process may run on (sched_getaffinity), at least 1, at most
// kMaxDefaultThreads.
int32_t DefaultThreadCount();
// given (--threads) when not 0, else the default.
int32_t RunThreadCount(int32_t given);
// Reads the value of --threads: a whole number from 1 to kMaxThreads, else -1.
int32_t ParseThreadCount(const char* value);

}  // namespace vrim
