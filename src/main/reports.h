// End-of-run reports on the error stream.
#pragma once

#include "main/run_state.h"

namespace vrim {

void PrintFileSummary(const DriverContext& d);
void PrintStatisticsReport(const DriverContext& d);

}  // namespace vrim
