/*
 * Settles the number of threads: a positive count given by the user, or else the CPUs this process
 * may run on, up to a limit.
 */
#include "main/thread_options.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>

namespace vrim {

int32_t DefaultThreadCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int32_t n = 1;
  // If the call fails, n stays 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n < 1) n = 1;
  return n < kMaxDefaultThreads ? n : kMaxDefaultThreads;
}

int32_t RunThreadCount(int32_t given) {
  return given > 0 ? given : DefaultThreadCount();
}

int32_t ParseThreadCount(const char* value) {
  // strtol would accept leading spaces and signs, so the first character must be a digit.
  if (value == nullptr || *value < '0' || *value > '9') return -1;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || n < 1 || n > kMaxThreads) return -1;
  return static_cast<int32_t>(n);
}

}  // namespace vrim
