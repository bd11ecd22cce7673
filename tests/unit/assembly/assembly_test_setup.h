// The scoring every assembly test starts from: the default costs and matrix, delta 6 and a
// rho of 20 (so K = rho + delta + 1 = 27).
#pragma once
#include "test_run.h"

namespace vrim_test {

inline void SetDefaultAssemblyScoring(TestRun& t) {
  t.SetScoring(5, -4, -3, -4, -16, -4);
  t.SetDistances(20, 6);
}

}  // namespace vrim_test
