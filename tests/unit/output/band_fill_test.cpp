// The band kernels against the recurrence written cell by cell, on random pieces: every
// shape the aligner makes (origin, band width, length difference, flanks beyond the band),
// self comparisons with the forbidden column anywhere, and gap costs up to the vector
// kernel's limit.
#include "output/band_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/simd.h"

namespace vrim {
namespace {

constexpr int32_t kInf = ALIGN_MINUS_INF;

struct Piece {
  int32_t D, C, len_long, len_short, open, ext;
  bool longer_is_L;
  int32_t self_col;
  std::vector<uint8_t> P, Q;  // the parts in reading order
  int32_t matrix[32][32];
};

// The tables by the recurrence itself: cell (r, c) consumes v letters of the shorter part
// and u of the longer one.
struct Tables {
  std::vector<int32_t> mt, in;
  int32_t C;
  int32_t& M(int32_t r, int32_t c) { return mt[r * C + c]; }
  int32_t& I(int32_t r, int32_t c) { return in[r * C + c]; }
};

Tables Reference(const Piece& p) {
  const int32_t rows = p.len_short + 1, C = p.C, D = p.D;
  Tables t{std::vector<int32_t>(rows * C), std::vector<int32_t>(rows * C), C};
  for (int32_t c = 0; c < C; ++c) {
    t.M(0, c) = c == D ? 0 : kInf;
    t.I(0, c) = c == D ? kInf : p.open + p.ext * (std::abs(c - D) - 1);
  }
  for (int32_t r = 1; r < rows; ++r) {
    for (int32_t c = 0; c < C; ++c) {
      const int32_t u = c >= D ? r + c - D : r, v = c >= D ? r : r + D - c;
      if (u > p.len_long || v > p.len_short) {
        t.M(r, c) = kInf;
        continue;
      }
      const uint8_t x = p.P[u - 1], y = p.Q[v - 1];
      int32_t score = p.longer_is_L ? p.matrix[x][y] : p.matrix[y][x];
      if (c == p.self_col) score = kInf;
      t.M(r, c) = std::max({t.M(r - 1, c), t.I(r - 1, c), kInf}) + score;
    }
    // A gap cell takes the longer part's letter from (r - 1, c - 1) below the origin and
    // (r, c - 1) above it, the shorter part's from (r, c + 1) below and (r - 1, c + 1) above.
    auto gap = [&](int32_t rr, int32_t cc) {
      return std::max(p.open + t.M(rr, cc), p.ext + t.I(rr, cc));
    };
    t.I(r, D) = std::max(gap(r - 1, D - 1), gap(r - 1, D + 1));
    for (int32_t c = D - 1; c >= 0; --c)
      t.I(r, c) = c >= 1 ? std::max(gap(r - 1, c - 1), gap(r, c + 1)) : gap(r, c + 1);
    for (int32_t c = D + 1; c < C; ++c)
      t.I(r, c) = c < C - 1 ? std::max(gap(r, c - 1), gap(r - 1, c + 1)) : gap(r, c - 1);
  }
  return t;
}

// Runs a kernel on slack-padded tables whose slack holds noise, and returns the columns.
Tables RunKernel(const Piece& p, void (*kernel)(const BandFillJob&), std::mt19937& rng) {
  const int32_t rows = p.len_short + 1, stride = p.C + 2 * kBandSlack;
  std::vector<int32_t> mt(rows * stride), in(rows * stride);
  for (auto& v : mt) v = static_cast<int32_t>(rng());
  for (auto& v : in) v = static_cast<int32_t>(rng());
  const Tables ref = Reference(p);
  for (int32_t c = 0; c < p.C; ++c) {
    mt[kBandSlack + c] = ref.mt[c];
    in[kBandSlack + c] = ref.in[c];
  }
  const int32_t slack = kBandSlack + p.C;
  std::vector<uint8_t> longer(p.len_long + 2 * slack), shorter_rev(p.len_short + 2 * slack);
  for (auto& v : longer) v = rng() % 32;
  for (auto& v : shorter_rev) v = rng() % 32;
  std::copy(p.P.begin(), p.P.end(), longer.begin() + slack);
  std::reverse_copy(p.Q.begin(), p.Q.end(), shorter_rev.begin() + slack);
  BandFillJob job{mt.data() + kBandSlack,
                  in.data() + kBandSlack,
                  stride,
                  rows,
                  p.C,
                  p.D,
                  p.len_long,
                  p.len_short,
                  p.open,
                  p.ext,
                  &p.matrix[0][0],
                  p.longer_is_L,
                  longer.data() + slack,
                  shorter_rev.data() + slack,
                  p.self_col};
  kernel(job);
  Tables t{std::vector<int32_t>(rows * p.C), std::vector<int32_t>(rows * p.C), p.C};
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < p.C; ++c) {
      t.M(r, c) = mt[r * stride + kBandSlack + c];
      t.I(r, c) = in[r * stride + kBandSlack + c];
    }
  return t;
}

Piece RandomPiece(std::mt19937& rng, int32_t case_no) {
  Piece p;
  const int32_t delta = rng() % 12;
  const bool flank = rng() % 3 == 0;
  p.len_short = rng() % 40;
  const int32_t diff = rng() % 4 == 0 ? rng() % 60 : rng() % 4;
  p.len_long = p.len_short + diff;
  p.D = delta + 1;
  p.C = 2 * delta + 3 + (flank ? 0 : diff);
  if (p.D + diff >= p.C) p.C = p.D + diff + 1;
  // Ordinary costs, costs near the vector kernel's limit, and zero extension.
  const int32_t kind = case_no % 5;
  p.open = kind == 3 ? -1000000 : -(int32_t)(rng() % 30);
  p.ext = kind == 3 ? -1500000 : kind == 4 ? 0 : -(int32_t)(rng() % 8);
  p.longer_is_L = rng() % 2;
  p.self_col = rng() % 3 == 0 ? static_cast<int32_t>(rng() % p.C) : -1;
  const int32_t alphabet = rng() % 2 ? 4 : 32;
  for (int32_t k = 0; k < p.len_long; ++k) p.P.push_back(rng() % alphabet);
  for (int32_t k = 0; k < p.len_short; ++k) p.Q.push_back(rng() % alphabet);
  for (auto& row : p.matrix)
    for (auto& v : row) v = static_cast<int32_t>(rng() % 21) - 10;
  return p;
}

TEST(BandFill, KernelsFollowTheRecurrence) {
  std::mt19937 rng(20270102);
  const bool avx2 = CpuHasAvx2();
  for (int32_t n = 0; n < 4000; ++n) {
    const Piece p = RandomPiece(rng, n);
    ASSERT_TRUE(BandFitsVector(p.open, p.ext)) << n;
    const Tables ref = Reference(p);
    const Tables plain = RunKernel(p, FillBandPlain, rng);
    ASSERT_EQ(plain.mt, ref.mt) << "case " << n;
    ASSERT_EQ(plain.in, ref.in) << "case " << n;
    if (!avx2) continue;
    const Tables vec = RunKernel(p, FillBandAvx2, rng);
    ASSERT_EQ(vec.mt, ref.mt) << "case " << n << " D " << p.D << " C " << p.C;
    ASSERT_EQ(vec.in, ref.in) << "case " << n << " D " << p.D << " C " << p.C;
  }
}

TEST(BandFill, VectorLimitOfTheGapCosts) {
  EXPECT_TRUE(BandFitsVector(-16, -4));
  EXPECT_TRUE(BandFitsVector(0, 0));
  EXPECT_FALSE(BandFitsVector(-16, 1));  // a gain per gap letter
  EXPECT_FALSE(BandFitsVector(5, -4));
  EXPECT_FALSE(BandFitsVector(-16, -5000000));
  EXPECT_FALSE(BandFitsVector(-40000000, -4));
}

}  // namespace
}  // namespace vrim
