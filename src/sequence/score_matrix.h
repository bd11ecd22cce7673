// Substitution scores over letter codes, built from the cost parameters.
#pragma once
#include <cstdint>

namespace vrim {

// match, transversion, transition, other.
inline int32_t gp_costs[4] = {5, -4, -3, -4};
inline int32_t gp_gap_open = -16;
inline int32_t gp_gap_extend = -4;
inline int32_t gp_matrix = 3;

inline constexpr int32_t gp_matrix_costs[5][4] = {
    {1, -3, -2, -3}, {2, -3, -2, -3}, {3, -3, -2, -3}, {5, -4, -3, -4}, {5, -4, -2, -4}};
inline constexpr int32_t gp_matrix_gaps[5][2] = {
    {-8, -2}, {-12, -4}, {-16, -4}, {-16, -4}, {-16, -4}};

// [first-sequence code][second-sequence code]; built with the defaults at start-up.
inline int32_t gv_score_matrix[32][32];
// Largest absolute value ever written by the fill procedures; never lowered.
inline int32_t gv_score_absmax = 0;
// 1 after the 16-value form of -C (the composition correction is then skipped).
inline int32_t gv_custom_matrix = 0;

// Rebuilds gv_score_matrix from gp_costs.
void ComputeScoreMatrix();
// The 16-value form of -C: v[4i + j] scores nucleotide i (first) against j (second).
void ComputeScoreMatrix16(const int32_t v[16]);
// The 1-to-4-value form of -C: sign conversions with their warnings, fill, rebuild.
void ApplyCosts(const int32_t* values, int n);
// -M preset k: costs, gaps, rebuild.
void ApplyMatrixPreset(int32_t k);
// -G o,e with its warning.
void ApplyGapCosts(int32_t open, int32_t extend);

}  // namespace vrim
