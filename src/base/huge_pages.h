// Advice to back large arrays with 2 MB pages.
#pragma once
#include <cstddef>
#include <vector>

namespace vrim {

// Asks for huge pages on the whole 2 MB pages of a large array before it is first written:
// fewer page faults when it is filled, and far fewer address translations missed when it is
// then read at random (the diagonal cells, the key lists, the letters). Only advice: nothing
// changes when the system declines.
void AdviseHugePages(void* p, size_t bytes);

// v holds n copies of value, its storage advised before they are written.
template <class T>
void AssignAdvised(std::vector<T>& v, size_t n, const T& value) {
  v.clear();
  v.reserve(n);
  AdviseHugePages(v.data(), n * sizeof(T));
  v.assign(n, value);
}

}  // namespace vrim
