// End-of-run reports on the error stream.
#pragma once

namespace vrim {

void PrintFileSummary();
void PrintStatisticsReport();

}  // namespace vrim
