// Times the band kernels of the statistics and views on pieces of the shapes the filter
// meets (band of 2 x 6 + 3 columns plus the parts' length difference, 32 rows), in
// nanoseconds per row.
//   band_fill_bench [columns ...]   (default: 15 16 19 24 32 40)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/simd.h"
#include "output/band_fill.h"

namespace {

using namespace vrim;

// Mean time per row over all repeats, on random letters in a band of cols columns. cols must be at
// least 15, or len_long would drop below len_short.
double NsPerRow(void (*kernel)(const BandFillJob&), int32_t cols) {
  constexpr int32_t kRows = 32, kOrigin = 7, kRepeats = 200000;
  // With 19 columns the parts are 31 and 35 letters long; their difference of 4 plus 2 x 6 + 3
  // gives the 19 back.
  const int32_t len_short = kRows - 1, len_long = len_short + (cols - 15);
  // The fixed seed gives both kernels the same scores and letters at a given width.
  std::mt19937 rng(7);
  const int32_t stride = cols + 2 * kBandSlack;
  std::vector<int32_t> mt(kRows * stride), in(kRows * stride);
  static int32_t matrix[32][32];
  for (auto& row : matrix)
    for (auto& v : row) v = static_cast<int32_t>(rng() % 10) - 5;
  const int32_t slack = kBandSlack + cols;
  // The padding on both sides lets band cells that lie up to slack letters outside a part still
  // index into the vector.
  std::vector<uint8_t> longer(len_long + 2 * slack), shorter(len_short + 2 * slack);
  for (auto& v : longer) v = rng() % 4;
  for (auto& v : shorter) v = rng() % 4;
  const BandFillJob job{mt.data() + kBandSlack,
                        in.data() + kBandSlack,
                        stride,
                        kRows,
                        cols,
                        kOrigin,
                        len_long,
                        len_short,
                        -16,
                        -4,
                        &matrix[0][0],
                        true,
                        longer.data() + slack,
                        shorter.data() + slack,
                        -1};
  // Row 0 is preset: 0 at the origin column, and gap costs away from it, -16 at columns 6 and 8,
  // -20 at 5 and 9.
  for (int32_t c = 0; c < cols; ++c) {
    job.mt[c] = c == kOrigin ? 0 : ALIGN_MINUS_INF;
    job.in[c] = c == kOrigin ? ALIGN_MINUS_INF : -16 - 4 * (std::abs(c - kOrigin) - 1);
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kRepeats; ++i) kernel(job);
  const auto t1 = std::chrono::steady_clock::now();
  // Row 0 was preset, so a call counts as 31 rows.
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / kRepeats / (kRows - 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> widths = {15, 16, 19, 24, 32, 40};
  if (argc > 1) {
    widths.clear();
    for (int i = 1; i < argc; ++i) widths.push_back(std::atoi(argv[i]));
  }
  std::printf("columns\tplain_ns_per_row\tavx2_ns_per_row\n");
  for (const int32_t cols : widths) {
    if (cols < 15) continue;
    const double plain = NsPerRow(FillBandPlain, cols);
    // AVX2 instructions would fault on a CPU without them, hence the test before the call.
    if (CpuHasAvx2())
      std::printf("%d\t%.1f\t%.1f\n", cols, plain, NsPerRow(FillBandAvx2, cols));
    else
      std::printf("%d\t%.1f\t-\n", cols, plain);
  }
  return 0;
}
