// Karlin-Altschul parameters of the ungapped scoring system, E-values, bit scores and
// score thresholds.
#pragma once
#include <cstdint>

namespace vrim {

void computeBaseFrequencies(int32_t nuc1[4], int32_t nuc2[4], double base_freq[8]);
void computePairProbabilities(const double base_freq[8], double pair_prob[4][4]);
double computeLambda(const double pair_prob[4][4], const int32_t (*matrix)[32]);
double computeK(const double pair_prob[4][4], const int32_t (*matrix)[32], double lambda);
double computeEvalue(double K, double lambda, int32_t m, int32_t n, int32_t score);
double computeBitscore(double K, double lambda, int32_t score);
int32_t computeScoreThreshold(double K, double lambda, int32_t m, int32_t n, double evalue);
double computeTripletProbability(int32_t c1, int32_t c2, int32_t c3);

}  // namespace vrim
