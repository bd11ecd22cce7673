// The one rule for a failed allocation: the allocation message naming the variable and the
// routine, then the error status.
#pragma once
#include <new>
#include <type_traits>

#include "base/messages.h"

namespace vrim {

// Runs make(), an allocation that either throws std::bad_alloc (new, containers) or
// returns a null pointer (malloc family); either failure ends the run with
// "* Allocation Error :\"var\", function \"fn\"". Returns what make() returns.
template <class Make>
auto Allocate(const char* var, const char* fn, Make&& make) -> decltype(make()) {
  try {
    if constexpr (std::is_pointer_v<decltype(make())>) {
      auto p = make();
      if (p == nullptr) AllocationError(var, fn);
      return p;
    } else {
      return make();
    }
  } catch (const std::bad_alloc&) {
    AllocationError(var, fn);
  }
}

}  // namespace vrim
