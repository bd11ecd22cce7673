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
decltype(auto) Allocate(const char* var, const char* fn, Make&& make) {
  using Result = decltype(make());
  Allocate(var, fn, [&] {
    if constexpr (std::is_void_v<Result>) {
      make();
    } else if constexpr (std::is_pointer_v<Result>) {
      Result p = make();
      if (p == nullptr) AllocationError(var, fn);
      return p;
    } else {
      return make();
    }
  });
}

}  // namespace vrim
