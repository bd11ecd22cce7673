// The number of threads of a run (--threads).
#pragma once
#include <cstdint>

namespace vrim {

inline constexpr int32_t kMaxThreads = 256;
// The default never exceeds this: past it the strands and chains of one run give little.
inline constexpr int32_t kMaxDefaultThreads = 16;

struct ThreadOptions {
  int32_t threads = 0;  // 0: not given, the default applies
};
inline ThreadOptions gp_thread_options;

// The CPUs this process may run on (sched_getaffinity), at least 1, at most
// kMaxDefaultThreads.
int32_t DefaultThreadCount();
// --threads when given, else the default.
int32_t RunThreadCount(const ThreadOptions& o);
// Reads the value of --threads: a whole number from 1 to kMaxThreads, else -1.
int32_t ParseThreadCount(const char* value);

}  // namespace vrim
