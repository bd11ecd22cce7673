// Sensitivity model: rho is the waiting time for a run of k matches in an alignment whose
// positions match with probability p, delta the spread of a symmetric random walk of
// indels over rho steps; each is the smallest distance reached with probability 1 - alpha.
#include "stats/sensitivity.h"

#include <cstdio>
#include <new>
#include <vector>

#include "base/alloc.h"
#include "base/messages.h"

namespace vrim {
namespace {

// Largest rho the model may produce (2^18). The rho loop takes rho steps, but the walk
// that gives delta costs a few rho^2 multiply-adds over three arrays of 2 rho + 1 doubles:
// about two seconds at this bound, four times as long for every doubling beyond it. rho
// stays far inside the 32-bit range and the band of 2 delta + 1 diagonals stays small
// (delta is about 285 at the bound with -i 8). With the default first seed (weight 18,
// k = 9) and -a 5 this admits mutation rates up to about 70%.
constexpr int32_t kMaxRho = 1 << 18;

[[noreturn]] void RhoBoundError(const Options& opt) {
  char text[512];
  std::snprintf(text, sizeof text,
                "* Error : \"the sensitivity model gives a rho above %ld for the mutation rate "
                "(%ld%%), the tolerance (%ld%%) and the weight of the first seed : please "
                "lower -m, raise -a or use a lighter first seed\"",
                static_cast<long>(kMaxRho), static_cast<long>(opt.gp_mutations),
                static_cast<long>(opt.gp_alpha));
  FatalMessage(text);
}

std::vector<double> AllocateWalk(size_t n, const char* var) {
  std::vector<double> v;
  Allocate(var, "randomwalk_probability_of_pos3()", [&] { v.assign(n, 0.0); });
  return v;
}

// out = a * b, polynomials over offsets -n..n held at index n + d; wa and wb are the
// half-widths of the non-zero ranges of a and b, and wa + wb <= n.
void Multiply(const std::vector<double>& a, int32_t wa, const std::vector<double>& b, int32_t wb,
              int32_t n, std::vector<double>& out) {
  const int32_t w = wa + wb;
  for (int32_t d = -w; d <= w; ++d) out[n + d] = 0.0;
  for (int32_t i = -wa; i <= wa; ++i) {
    const double x = a[n + i];
    if (x == 0.0) continue;
    double* dst = out.data() + n + i;
    const double* src = b.data() + n;
    for (int32_t j = -wb; j <= wb; ++j) dst[j] += x * src[j];
  }
}

}  // namespace

double int_power(double x, int32_t e) {
  double result = 1.0;
  while (e > 0) {
    if (e & 1) result *= x;
    x *= x;
    e >>= 1;
  }
  return result;
}

int32_t waiting_time_distrib_2(double p, int32_t k, double alpha) {
  // rho is always above k (no run of k matches ends before position k).
  if (k < 0 || k >= kMaxRho) return kRhoBeyondBound;
  const double c = int_power(p, k);
  std::vector<double> last_k_prob;
  Allocate("last_k_prob", "waiting_time_distrib_2()",
           [&] { last_k_prob.assign(static_cast<size_t>(k) + 1, 0.0); });
  const int32_t slots = k + 1;
  double total = 0.0;  // F(L - k - 1)
  double sum = 0.0;
  int32_t L = 0;
  while (sum < 1.0 - alpha) {
    if (L >= kMaxRho) return kRhoBeyondBound;
    const int32_t slot = L % slots;
    double prob;
    if (L < k) {
      prob = 0.0;
    } else if (L == k) {
      prob = c;
    } else {
      total += last_k_prob[slot];
      prob = (1.0 - p) * c * (1.0 - total);
    }
    last_k_prob[slot] = prob;
    sum += prob;
    ++L;
  }
  return L;
}

std::vector<double> randomwalk_probability_of_pos3(double q, int32_t n) {
  const size_t len = 2 * static_cast<size_t>(n) + 1;
  std::vector<double> u = AllocateWalk(len, "u");  // the current power of the step
  std::vector<double> f = AllocateWalk(len, "f");  // the result
  std::vector<double> t = AllocateWalk(len, "t");  // product scratch
  if (n >= 1) {
    u[n - 1] = q / 2.0;
    u[n + 1] = q / 2.0;
  }
  u[n] = 1.0 - q;
  f[n] = 1.0;
  int32_t wu = 1;  // non-zero half-widths
  int32_t wf = 0;
  for (int32_t bits = n; bits > 0; bits >>= 1) {
    if (bits & 1) {
      Multiply(f, wf, u, wu, n, t);
      f.swap(t);
      wf += wu;
    }
    // The square is needed only while higher bits remain.
    if ((bits >> 1) > 0) {
      Multiply(u, wu, u, wu, n, t);
      u.swap(t);
      wu *= 2;
    }
  }
  return f;
}

int32_t compute_delta(double q, int32_t n, double alpha) {
  if (n <= 0) return 0;
  const std::vector<double> d = randomwalk_probability_of_pos3(q, n);
  const double goal = 1.0 - alpha;
  double sum = d[n];
  if (sum >= goal) return 0;
  for (int32_t t = 1; t < n; ++t) {
    sum += d[n - t];
    sum += d[n + t];
    if (sum >= goal) return t;
  }
  return n;
}

void ComputeSensitivity(const Options& opt, int32_t seed0_weight, RunContext& run) {
  const double p = 1.0 - opt.gp_mutations / 100.0;
  const double q = opt.gp_indels / 100.0;
  const double alpha = opt.gp_alpha / 100.0;
  const int32_t k = seed0_weight / 2;
  // The rho loop is cheap and stops with the bound error as soon as rho would pass
  // kMaxRho, so the costly walk below only ever runs on an affordable size.
  run.gv_rho = waiting_time_distrib_2(p, k, alpha);
  if (run.gv_rho == kRhoBeyondBound) RhoBoundError(opt);
  run.gv_delta = compute_delta(q, run.gv_rho, alpha);
  run.gv_rho_delta_1 = run.gv_delta + run.gv_rho + 1;
}

}  // namespace vrim
