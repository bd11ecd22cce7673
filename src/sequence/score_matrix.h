// Substitution scores over letter codes, built from the cost parameters while the command
// line is read.
#pragma once
#include <cstdint>

#include "base/options.h"

namespace vrim {

// Rebuilds opt.gv_score_matrix_given from opt.gp_costs.
void ComputeScoreMatrix(Options& opt);
// The 16-value form of -C: v[4i + j] scores nucleotide i (first) against j (second).
void ComputeScoreMatrix16(Options& opt, const int32_t v[16]);
// The 1-to-4-value form of -C: sign conversions with their warnings, fill, rebuild.
void ApplyCosts(Options& opt, const int32_t* values, int n);
// -M preset k: costs, gaps, rebuild.
void ApplyMatrixPreset(Options& opt, int32_t k);
// -G o,e with its warning.
void ApplyGapCosts(Options& opt, int32_t open, int32_t extend);

}  // namespace vrim
