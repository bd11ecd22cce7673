// Karlin-Altschul statistics of the ungapped scoring system over A, C, G, T.
#include "stats/karlin.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "base/alloc.h"
#include "base/messages.h"

namespace vrim {
namespace {

constexpr char kLambdaError[] =
    "* Error : \"Lambda value cannot be computed : a common reason is a strong AT/GC sequence "
    "bias, so please fix it with the \\'-L\\' option, or change the scoring system with the "
    "\\'-C\\' parameter\"";

// Sum of p(a,b) e^(x s(a,b)) over the 16 pairs, row-major.
double LambdaSum(const double pair_prob[4][4], const int32_t (*matrix)[32], double x) {
  double f = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) f += pair_prob[a][b] * std::exp(x * matrix[a][b]);
  return f;
}

// Returns n zeros. computeK relies on this, since it adds into its score cells without setting
// them first.
std::vector<double> AllocateK(size_t n, const char* var) {
  std::vector<double> v;
  Allocate(var, "computeK()", [&] { v.assign(n, 0.0); });
  return v;
}

}  // namespace

void computeBaseFrequencies(int32_t nuc1[4], int32_t nuc2[4], double base_freq[8]) {
  int32_t* files[2] = {nuc1, nuc2};
  for (int f = 0; f < 2; ++f) {
    int32_t* c = files[f];
    uint32_t total = 0;
    for (int k = 0; k < 4; ++k) total += static_cast<uint32_t>(c[k]);
    // A file without counted letters gets one of each, hence frequencies of 0.25 and no division
    // by zero. The caller's counts are changed too.
    if (total == 0) {
      for (int k = 0; k < 4; ++k) c[k] = 1;
      total = 4;
    }
    for (int k = 0; k < 4; ++k) base_freq[4 * f + k] = c[k] / static_cast<double>(total);
  }
}

// Treats the two letters as independent, so the 16 products sum to 1 when each file's four
// frequencies do.
void computePairProbabilities(const double base_freq[8], double pair_prob[4][4]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) pair_prob[a][b] = base_freq[a] * base_freq[4 + b];
}

// Finds the positive x at which LambdaSum is 1. The sum is also 1 at x = 0, falls at first because
// the expected score is negative, and rises again through a positive score, so exactly one such
// root exists.
double computeLambda(const double pair_prob[4][4], const int32_t (*matrix)[32]) {
  double expected = 0.0;
  bool can_rise = false;  // some pair with a positive score and a positive probability
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      expected += pair_prob[a][b] * matrix[a][b];
      if (matrix[a][b] > 0 && pair_prob[a][b] > 0.0) can_rise = true;
    }
  }
  // Without such a pair f stays below 1 for every x > 0 and there is no root to bracket.
  if (expected >= 0.0 || !can_rise) FatalMessage(kLambdaError);

  double lo = 0.0;
  double hi = 1.0;
  // Doubles the upper end until the sum is no longer below 1. For +1/-1 scores and equal
  // frequencies the sum is about 0.96 at 1 and 1.95 at 2, so the bracket is 1 to 2 around the root
  // ln 3, about 1.0986.
  if (LambdaSum(pair_prob, matrix, 1.0) < 1.0) {
    lo = 1.0;
    for (;;) {
      hi = 2.0 * lo;
      // The negated test also ends the loop on a NaN, which a zero probability times an overflowed
      // exponential would give.
      if (!(LambdaSum(pair_prob, matrix, hi) < 1.0)) break;
      lo = hi;
    }
  }
  double mid = 0.0;
  while (hi - lo > 1e-9) {
    mid = (lo + hi) * 0.5;
    if (LambdaSum(pair_prob, matrix, mid) > 1.0)
      hi = mid;
    else
      lo = mid;
  }
  return mid;
}

// Follows the total score of 1 to 19 random letter pairs as a probability distribution, one cell
// per total, and builds K from a sum over those lengths. The infinite series is cut after 19
// terms.
double computeK(const double pair_prob[4][4], const int32_t (*matrix)[32], double lambda) {
  int32_t low = 0;
  int32_t high = 0;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      if (matrix[a][b] < low) low = matrix[a][b];
      if (matrix[a][b] > high) high = matrix[a][b];
    }
  }
  // Room for 20 steps either way. Scores from -4 to 5 give 201 cells with total 0 at cell 80; 19
  // steps reach only cells 4 to 175.
  const int64_t len = 20 * (static_cast<int64_t>(high) - low) + 21;
  if (len >= 4194305)
    FatalMessage(
        "* Error : \"compute K is not possible, because the scores given (-C parameter) are too "
        "large\"");
  const int64_t abs_low = -static_cast<int64_t>(low);
  const int64_t zero_cell = 20 * abs_low;

  std::vector<double> pr = AllocateK(static_cast<size_t>(len), "pr");
  std::vector<double> pr_new = AllocateK(static_cast<size_t>(len), "pr_new");
  double* cur = pr.data();
  double* next = pr_new.data();
  cur[zero_cell] = 1.0;

  // The mean pair score weighted by e^(lambda score), which is the slope of LambdaSum at lambda.
  double av = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      av += pair_prob[a][b] * matrix[a][b] * std::exp(lambda * matrix[a][b]);

  // e^(lambda score) of every negative score cell, the same in every iteration.
  std::vector<double> neg_factor = AllocateK(static_cast<size_t>(zero_cell), "pr");
  for (int64_t c = 0; c < zero_cell; ++c) {
    neg_factor[c] = std::exp(lambda * static_cast<double>(c - zero_cell));
    // A positive lambda keeps these factors below 1, so only a negative one can trip this: lambda
    // -1 at score -40 gives about 2.4e17.
    if (neg_factor[c] > 1e17) FatalMessage("* Error : \"compute K,  exponent is too large\"");
  }

  double sum = 0.0;
  for (int i = 1; i <= 19; ++i) {
    // These bounds keep c plus the lowest or highest score inside the array.
    for (int64_t c = abs_low; c < len - high; ++c) {
      const double v = cur[c];
      if (v == 0.0) continue;  // adds nothing
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) next[c + matrix[a][b]] += pair_prob[a][b] * v;
    }
    // This array becomes next after the swap and is added into, so old values must be gone.
    for (int64_t c = 0; c < len; ++c) cur[c] = 0.0;
    double neg = 0.0;
    for (int64_t c = 0; c < zero_cell; ++c) neg += neg_factor[c] * next[c];
    double pos = 0.0;
    for (int64_t c = zero_cell; c < len; ++c) pos += next[c];
    // Negative totals count with weight e^(lambda total), the others with weight 1.
    sum += (neg + pos) / i;
    double* t = cur;
    cur = next;
    next = t;
  }
  return std::exp(-2.0 * sum) / (av * lambda) * lambda / (1.0 - std::exp(-lambda));
}

// The factors are multiplied as doubles because m times n easily exceeds an int32_t.
double computeEvalue(double K, double lambda, int32_t m, int32_t n, int32_t score) {
  return static_cast<double>(n) * (static_cast<double>(m) * K) *
         std::exp(-(static_cast<double>(score) * lambda));
}

double computeBitscore(double K, double lambda, int32_t score) {
  return (static_cast<double>(score) * lambda - std::log(K)) / 0.6931471805599453;
}

// Solves computeEvalue for the score and rounds down. With K m n = 1e6, lambda 1 and evalue 1 the
// result is 13: score 13 has an E-value of about 2.3, score 14 about 0.8. A NaN gives INT32_MIN.
int32_t computeScoreThreshold(double K, double lambda, int32_t m, int32_t n, double evalue) {
  const double t = std::floor(
      (std::log(static_cast<double>(n) * (static_cast<double>(m) * K)) - std::log(evalue)) *
      (1.0 / lambda));
  // A threshold outside the int range lets every score pass (below) or none (above), as the
  // saturated value does; the plain conversion would be undefined.
  if (!(t > static_cast<double>(INT32_MIN))) return INT32_MIN;
  if (t > static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// Probability of these three counts when each of N draws has chance 1/3: N!/(c1! c2! c3! 3^N). For
// 1, 1, 1 the loop gives 2/9, the odd last factor 3/3 leaves it, and the result is 0.222.
double computeTripletProbability(int32_t c1, int32_t c2, int32_t c3) {
  const int64_t total = static_cast<int64_t>(c1) + c2 + c3;
  if (total == 0) return 1.0;
  double r = 1.0;
  int64_t k = 1;
  for (; k + 1 <= total; k += 2)
    r *= (static_cast<double>(k) / 3.0) * (static_cast<double>(k + 1) / 3.0);
  if (k == total) r *= static_cast<double>(k) / 3.0;
  for (int32_t j = 1; j <= c1; ++j) r /= j;
  for (int32_t j = 1; j <= c2; ++j) r /= j;
  for (int32_t j = 1; j <= c3; ++j) r /= j;
  if (std::isfinite(r)) return r;
  // N!/3^N overflows a double from about N = 290 on, although the probability itself is
  // at most 1: take the same multinomial term through the logarithms of the factorials.
  return std::exp(
      std::lgamma(static_cast<double>(total) + 1.0) - std::lgamma(static_cast<double>(c1) + 1.0) -
      std::lgamma(static_cast<double>(c2) + 1.0) - std::lgamma(static_cast<double>(c3) + 1.0) -
      static_cast<double>(total) * std::log(3.0));
}

}  // namespace vrim
