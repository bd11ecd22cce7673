/*
 * Drops from a finished list of MAs those under the length or identity threshold, then those
 * ranked beyond the best few of their second-file record. FilterMAList copies the list into a
 * vector, and a parallel vector of flags carries the verdicts from the threshold test into the
 * ranking, so an MA that fails a threshold takes up no rank. Only after both passes is the list
 * relinked and the rejected MAs freed.
 */
#include "output/result_filter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "output/ma_figures.h"

namespace vrim {

namespace {

// A reverse MA's coordinates count from the far end of the chunk: in a chunk of 100 letters, end_L
// 30 gives a forward start of 70.
int32_t ForwardStartL(const MA& ma, const RunContext& run) {
  return ma.reverse ? run.gv_seq1->chunksize[ma.chunk_L] - ma.end_L : ma.begin_L;
}

// The identity as blast6 writes it (3 decimals), so that a line shows what was compared.
double WrittenIdentity(double identity) {
  // For example, 89.9996 is written as 90.000 and so passes a minimum of 90.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", identity);
  return std::strtod(buf, nullptr);
}

bool PassesThresholds(const MA* ma, const RunContext& run, const ResultFilter& filter) {
  if (filter.min_length <= 0 && filter.min_identity < 0) return true;
  const MaFigures f = ComputeFigures(ma, run);
  return f.align_len() >= filter.min_length &&
         (filter.min_identity < 0 || WrittenIdentity(f.identity) >= filter.min_identity);
}

// Marks in keep the MAs beyond the best `best` of each second-file record.
void KeepBestOfRecords(const std::vector<MA*>& list, int32_t best, const RunContext& run,
                       std::vector<char>& keep) {
  std::vector<size_t> order;
  order.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    if (keep[i]) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (list[a]->chunk_R != list[b]->chunk_R) return list[a]->chunk_R < list[b]->chunk_R;
    return RanksBefore(*list[a], list[a]->score, *list[b], list[b]->score, run);
  });
  // The sort has put each record's MAs side by side, best first, so the rank restarts whenever the
  // record changes.
  int32_t record = -1, rank = 0;
  for (size_t i : order) {
    if (list[i]->chunk_R != record) {
      record = list[i]->chunk_R;
      rank = 0;
    }
    if (++rank > best) keep[i] = 0;
  }
}

}  // namespace

bool RanksBefore(const MA& ma, long score, const MA& other, long other_score,
                 const RunContext& run) {
  // The negated score puts higher scores first in an ascending comparison, and false sorting
  // before true puts the forward strand first.
  const auto key = [&run](const MA& m, long s) {
    return std::make_tuple(-s, m.chunk_L, ForwardStartL(m, run), m.reverse, m.begin_R, m.end_R,
                           m.end_L);
  };
  return key(ma, score) < key(other, other_score);
}

void FilterMAList(MA*& head, MA*& tail, const RunContext& run) {
  const ResultFilter& filter = run.opt->gp_output_options.filter;
  if (!filter.active()) return;
  std::vector<MA*> list;
  for (MA* ma = head; ma; ma = ma->next) list.push_back(ma);
  std::vector<char> keep(list.size());
  for (size_t i = 0; i < list.size(); ++i) keep[i] = PassesThresholds(list[i], run, filter);
  if (filter.best > 0) KeepBestOfRecords(list, filter.best, run, keep);
  head = tail = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!keep[i]) {
      FreeMAWithTuples(list[i]);
      continue;
    }
    // Cuts the old link, which may lead to an MA that is about to be freed.
    list[i]->next = nullptr;
    if (tail)
      tail->next = list[i];
    else
      head = list[i];
    tail = list[i];
  }
}

}  // namespace vrim
