/*
 * Turns cost parameters into the 32 by 32 table of substitution scores, indexed by two letter
 * codes. Each entry point that changes substitution costs settles gp_costs, then refills the whole
 * table; gap costs stand apart and touch no score. Scores pass through one helper that also raises
 * gv_score_absmax, and the U rows and columns are overwritten from T last.
 */
#include "sequence/score_matrix.h"

#include <cstdint>

#include "base/messages.h"

namespace vrim {

namespace {

// A C G T R Y in either case take part in match/transition/transversion scoring.
inline bool IsScored(int code) {
  return (code & 15) <= 5;
}

// |v| as an int; the most negative int has no opposite and saturates to the largest one.
inline int32_t AbsSat(int32_t v) {
  // Widened before negating, since -(-2147483648) does not fit 32 bits.
  const int64_t a = v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return a > INT32_MAX ? INT32_MAX : static_cast<int32_t>(a);
}

inline void Store(Options& opt, int x, int y, int32_t v) {
  opt.gv_score_matrix_given[x][y] = v;
  const int32_t a = AbsSat(v);
  if (a > opt.gv_score_absmax) opt.gv_score_absmax = a;
}

// U and u behave as T: their columns take the row's T value, their rows copy row T.
void CopyTIntoU(Options& opt) {
  // Code 7 fails IsScored, so the fill gave U the score of an unscored letter. U against U ends as
  // T against T. These copies can bypass Store because their values already went through it.
  for (int x = 0; x < 32; ++x) {
    opt.gv_score_matrix_given[x][7] = opt.gv_score_matrix_given[x][3];
    opt.gv_score_matrix_given[x][23] = opt.gv_score_matrix_given[x][3];
  }
  for (int y = 0; y < 32; ++y) {
    opt.gv_score_matrix_given[7][y] = opt.gv_score_matrix_given[3][y];
    opt.gv_score_matrix_given[23][y] = opt.gv_score_matrix_given[3][y];
  }
}

}  // namespace

void ComputeScoreMatrix(Options& opt) {
  for (int x = 0; x < 32; ++x) {
    for (int y = 0; y < 32; ++y) {
      int32_t v;
      if (IsScored(x) && IsScored(y)) {
        // The codes' low bit tells the two mismatch kinds apart: A (0) and G (2) give 2, so
        // gp_costs[2]; A (0) and C (1) give 1, so gp_costs[1].
        const int d = (x ^ y) & 15;
        v = d == 0 ? opt.gp_costs[0] : (d & 1) ? opt.gp_costs[1] : opt.gp_costs[2];
      } else {
        v = opt.gp_costs[3];
      }
      Store(opt, x, y, v);
    }
  }
  CopyTIntoU(opt);
}

void ComputeScoreMatrix16(Options& opt, const int32_t v[16]) {
  for (int x = 0; x < 32; ++x) {
    for (int y = 0; y < 32; ++y) {
      if (IsScored(x) && IsScored(y))
        Store(opt, x, y, v[4 * (x % 4) + (y % 4)]);
      else
        Store(opt, x, y, -opt.gv_score_absmax);
    }
  }
  CopyTIntoU(opt);
  for (int i = 0; i < 4; ++i) opt.gp_costs[i] = v[i];
  opt.gv_custom_matrix = 1;
}

void ApplyCosts(Options& opt, const int32_t* values, int n) {
  for (int i = 0; i < n; ++i) opt.gp_costs[i] = values[i];
  if (opt.gp_costs[0] < 0) {
    ProtocolMessage("* Warning : \"match costs are converted into positive value\"");
    opt.gp_costs[0] = AbsSat(opt.gp_costs[0]);
  }
  if (opt.gp_costs[1] > 0 || opt.gp_costs[2] > 0 || opt.gp_costs[3] > 0) {
    ProtocolMessage(
        "* Warning : \"mismatch costs (transition/transversion/other) are converted into "
        "negative values\"");
    // One positive cost sends all three through the conversion; those already negative keep their
    // value.
    for (int i = 1; i < 4; ++i) opt.gp_costs[i] = -AbsSat(opt.gp_costs[i]);
  }
  // Runs after the sign conversions, so derived costs inherit corrected signs: a lone -5 becomes
  // 5, -5, -5, -5.
  switch (n) {
    case 1:
      opt.gp_costs[1] = opt.gp_costs[2] = opt.gp_costs[3] = -opt.gp_costs[0];
      break;
    case 2:
      opt.gp_costs[2] = opt.gp_costs[3] = opt.gp_costs[1];
      break;
    case 3:
      opt.gp_costs[3] = opt.gp_costs[1];
      break;
    default:
      break;
  }
  opt.gv_custom_matrix = 0;
  ComputeScoreMatrix(opt);
}

void ApplyMatrixPreset(Options& opt, int32_t k) {
  opt.gp_matrix = k;
  for (int i = 0; i < 4; ++i) opt.gp_costs[i] = gp_matrix_costs[k][i];
  opt.gp_gap_open = gp_matrix_gaps[k][0];
  opt.gp_gap_extend = gp_matrix_gaps[k][1];
  opt.gv_custom_matrix = 0;
  ComputeScoreMatrix(opt);
}

void ApplyGapCosts(Options& opt, int32_t open, int32_t extend) {
  opt.gp_gap_open = open;
  opt.gp_gap_extend = extend;
  // Zero is accepted without a warning.
  if (opt.gp_gap_open > 0 || opt.gp_gap_extend > 0) {
    ProtocolMessage("* Warning : \"gaps costs are converted into negative values\"");
    opt.gp_gap_open = -AbsSat(opt.gp_gap_open);
    opt.gp_gap_extend = -AbsSat(opt.gp_gap_extend);
  }
}

}  // namespace vrim
