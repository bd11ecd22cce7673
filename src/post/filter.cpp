/*
 * Scores the composition of MAs and unlinks the ones that are too weak or too repetitive. The list
 * walk hands each MA to the per-MA test, which checks the score first, then clears the shared
 * trinucleotide tables, lets the statistics hook fill them and reduces them to entropies. Those
 * tables are reused from MA to MA, so their counts hold only until the next test. Removed MAs are
 * freed together with their tuples.
 */
#include "post/filter.h"

#include <cmath>
#include <cstring>

#include "assembly/ma.h"

namespace vrim {

namespace {
constexpr double kLn2 = 0.6931471805599453;
}

// Shannon entropy in bits, from 0 when a single trinucleotide occurs (or none) up to 6 when all 64
// are equally frequent. Four trinucleotides counted 5 times each give p = 0.25, four terms of
// -0.3466, h = 1.3863 and a result of 2.
double trinucleotide_entropy(const int32_t counts[64]) {
  int32_t n = 0;
  for (int i = 0; i < 64; ++i) n += counts[i];
  if (n == 0) return 0.0;
  const double total = static_cast<double>(n);
  // Equal counts give equal terms: each small count's term is computed once (the sum keeps
  // its order, so the result is the same to the bit).
  constexpr int32_t kCached = 64;
  double term[kCached];
  bool known[kCached] = {};
  double h = 0.0;
  for (int i = 0; i < 64; ++i) {
    const int32_t c = counts[i];
    if (c == 0) continue;
    if (c < kCached && known[c]) {
      h -= term[c];
      continue;
    }
    const double p = c / total;
    const double t = p * std::log(p);
    if (c < kCached) {
      term[c] = t;
      known[c] = true;
    }
    h -= t;
  }
  return h / kLn2;
}

double trinucleotide_mutual_information(const int32_t tri_pair[64][64],
                                        const double gv_trinuc_prob[64][64]) {
  int32_t n = 0;
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 64; ++k) n += tri_pair[i][k];
  if (n == 0) return 0.0;
  const double total = static_cast<double>(n);
  double sum = 0.0;
  for (int i = 0; i < 64; ++i) {
    for (int k = 0; k < 64; ++k) {
      if (tri_pair[i][k] == 0) continue;
      const double g = i == k ? tri_pair[i][k] / total : gv_trinuc_prob[i][k];
      // x ln x tends to 0: an empty background cell adds nothing.
      if (g > 0.0) sum += g * std::log(g);
    }
  }
  return sum / kLn2;
}

void computeTrinucleotideBackground(const int32_t tri1[64], const int32_t tri2[64],
                                    double prob[64][64]) {
  uint32_t A = 0, B = 0;
  for (int i = 0; i < 64; ++i) {
    A += static_cast<uint32_t>(tri1[i]);
    B += static_cast<uint32_t>(tri2[i]);
  }
  // The totals are multiplied as doubles because their product can exceed 32 bits. Counts 3 of 10
  // and 2 of 8 give 6 / 80 = 0.075.
  const double ab = static_cast<double>(A) * static_cast<double>(B);
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 64; ++k)
      prob[i][k] =
          ab == 0.0 ? 0.0 : static_cast<double>(tri1[i]) * static_cast<double>(tri2[k]) / ab;
}

int filter_MA(const FilterStrand& f, MA* ma, const uint8_t* first, const uint8_t* second,
              const MAStatsHook& stats) {
  // A score equal to the threshold is removed too, before any statistics are computed.
  if (ma->score <= f.limits->gapped_threshold) return 1;
  TrinucTables& tri = *f.tri;
  ma->mut_L[0] = ma->mut_L[1] = ma->mut_L[2] = 0;
  ma->nb_ts = ma->nb_tv = 0;
  ma->gap_cols = ma->gap_cols_L = ma->gap_cols_R = 0;
  ma->gap_open_L = ma->gap_open_R = 0;
  ma->mut_R[0] = ma->mut_R[1] = ma->mut_R[2] = 0;
  std::memset(tri.tri_L, 0, sizeof tri.tri_L);
  std::memset(tri.tri_R, 0, sizeof tri.tri_R);
  std::memset(tri.tri_match, 0, sizeof tri.tri_match);
  // The mutual information is read by sort criterion 2 alone.
  tri.count_pairs = f.run->opt->gp_sort % 10 == 2;
  if (tri.count_pairs) std::memset(tri.tri_pair, 0, sizeof tri.tri_pair);
  if (stats.fn) stats.fn(first, second, ma, tri, stats.ctx);
  // Read after the hook has run, since the hook receives the MA and may set this field; the three
  // table entropies can then only lower it.
  double e = ma->entropy;
  const double em = trinucleotide_entropy(tri.tri_match);
  const double el = trinucleotide_entropy(tri.tri_L);
  const double er = trinucleotide_entropy(tri.tri_R);
  if (em < e) e = em;
  if (el < e) e = el;
  if (er < e) e = er;
  ma->entropy = static_cast<float>(e);
  ma->mutual_information = tri.count_pairs ? static_cast<float>(trinucleotide_mutual_information(
                                                 tri.tri_pair, f.run->gv_trinuc_prob))
                                           : 0.0f;
  // An entropy equal to the limit keeps the MA.
  return f.run->opt->gp_entropy > static_cast<double>(ma->entropy) ? 1 : 0;
}

void filter_MA_list(const FilterStrand& f, const uint8_t* first, const uint8_t* second,
                    const int32_t* chunkstart, const MAStatsHook& stats) {
  MA* m = f.list->list_MA_head;
  while (m && filter_MA(f, m, first, second + chunkstart[m->chunk_R], stats)) {
    MA* next = m->next;
    FreeMAWithTuples(m);
    m = next;
  }
  if (!m) {
    f.list->list_MA_head = nullptr;
    f.list->list_MA_tail = nullptr;
    return;
  }
  // The first survivor becomes the head, so later removals need no head case.
  f.list->list_MA_head = m;
  MA* tail = m;
  m = m->next;
  while (m) {
    MA* next = m->next;
    if (filter_MA(f, m, first, second + chunkstart[m->chunk_R], stats)) {
      FreeMAWithTuples(m);
    } else {
      // After a removal the tail's link still points at freed memory until this line or the final
      // cut replaces it.
      tail->next = m;
      tail = m;
    }
    m = next;
  }
  tail->next = nullptr;
  f.list->list_MA_tail = tail;
}

}  // namespace vrim
