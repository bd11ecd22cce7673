#include "post/extend.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "assembly/ma.h"
#include "base/clock.h"
#include "search/tuple.h"

namespace vrim {

namespace {

// Far below any score, with room to add gap costs to it.
constexpr int32_t kNegInf = INT32_MIN / 4;
// Cells of one extension at most (one trace byte each): an extension that reaches it ends at
// the best cell found so far.
constexpr int64_t kMaxCells = int64_t{1} << 27;

// Trace byte: where H came from (0 pair, 1 gap along R, 2 gap along L), and whether E and
// F extended a gap (bit 2, bit 3) or opened one.
constexpr uint8_t kFromPair = 0, kFromE = 1, kFromF = 2;
constexpr uint8_t kEExtends = 4, kFExtends = 8;

// Letter positions of the i-th letter (1-based) consumed in the walk's direction.
struct Walk {
  int32_t l0, r0;
  int dir;
  int32_t L(int32_t i) const { return dir > 0 ? l0 + i - 1 : l0 - i; }
  int32_t R(int32_t j) const { return dir > 0 ? r0 + j - 1 : r0 - j; }
};

// Pairs of the best path, from the best cell back to the start, as (i, j) cells.
void TraceBack(const ExtendState& w, int32_t i, int32_t j,
               std::vector<std::pair<int32_t, int32_t>>& pairs) {
  int state = kFromPair;  // in H
  while (i > 0 || j > 0) {
    const uint8_t t = w.trace[static_cast<size_t>(w.row_start[static_cast<size_t>(i)] +
                                                  (j - w.row_lo[static_cast<size_t>(i)]))];
    if (state == kFromPair) {
      const int src = t & 3;
      if (src == kFromPair) {
        pairs.emplace_back(i, j);
        --i;
        --j;
      } else {
        state = src;
      }
    } else if (state == kFromE) {
      state = (t & kEExtends) ? kFromE : kFromPair;
      --j;
    } else {
      state = (t & kFExtends) ? kFromF : kFromPair;
      --i;
    }
  }
}

// The table of one extension, a row at a time: H (best ending at a cell), E (ending with a
// gap along R) and F (along L), for the columns still within X of the best; two rows of
// scores, and the trace of every row for the path back from the best cell.
class XDropTable {
 public:
  XDropTable(const RunContext& run, const uint8_t* L, const uint8_t* R, const Walk& at, int32_t nr,
             int32_t xdrop, bool same, ExtendState& w)
      : score_(run.gv_score_matrix),
        open_(run.opt->gp_gap_open),
        ext_(run.opt->gp_gap_extend),
        L_(L),
        R_(R),
        at_(at),
        nr_(nr),
        xdrop_(xdrop),
        same_(same),
        w_(w),
        e_reach_((run.opt->gp_gap_extend < 0 ? xdrop / -run.opt->gp_gap_extend : nr) + 2) {
    w.trace.clear();
    w.row_start.clear();
    w.row_lo.clear();
    w.row_hi.clear();
  }

  // Row 0: the start, then a gap along R while it stays within X.
  void FirstRow() {
    std::vector<int32_t>& h = w_.h[cur_];
    std::vector<int32_t>& e = w_.e[cur_];
    std::vector<int32_t>& f = w_.f[cur_];
    h.assign(1, 0);
    e.assign(1, kNegInf);
    f.assign(1, kNegInf);
    w_.row_start.push_back(0);
    w_.row_lo.push_back(0);
    w_.trace.push_back(kFromPair);
    int32_t g = open_;
    for (int32_t j = 1; j <= nr_ && g >= -xdrop_; ++j, g += ext_) {
      h.push_back(g);
      e.push_back(g);
      f.push_back(kNegInf);
      w_.trace.push_back(static_cast<uint8_t>(kFromE | (j > 1 ? kEExtends : 0)));
    }
    w_.row_hi.push_back(static_cast<int32_t>(h.size()) - 1);
    hi_ = w_.row_hi[0];
  }

  // Row i; false when none of its cells is within X of the best.
  bool NextRow(int32_t i) {
    const int prev = cur_;
    cur_ ^= 1;
    const int32_t width = std::min(nr_, hi_ + 1 + e_reach_) - lo_ + 1;
    if (static_cast<int32_t>(w_.h[cur_].size()) < width) {
      w_.h[cur_].resize(static_cast<size_t>(width) * 2);
      w_.e[cur_].resize(static_cast<size_t>(width) * 2);
      w_.f[cur_].resize(static_cast<size_t>(width) * 2);
    }
    const int32_t* hp = w_.h[prev].data() - slo_;  // the row before, indexed by column
    const int32_t* fp = w_.f[prev].data() - slo_;
    int32_t* h = w_.h[cur_].data() - lo_;  // this row, indexed by column
    int32_t* e = w_.e[cur_].data() - lo_;
    int32_t* f = w_.f[cur_].data() - lo_;
    const size_t trace_at = w_.trace.size();
    w_.trace.resize(trace_at + static_cast<size_t>(width));
    uint8_t* tr = w_.trace.data() + trace_at - lo_;
    w_.row_start.push_back(static_cast<int64_t>(trace_at));
    w_.row_lo.push_back(lo_);
    const int32_t li = at_.L(i);
    const uint8_t lc = L_[li];
    int32_t first_live = -1, last_live = -1;
    int32_t h_left = kNegInf, e_left = kNegInf;  // H and E of the cell before, this row
    const int32_t j_end = lo_ + width - 1;
    row_best_ = kNegInf;
    int32_t j = lo_;
    for (; j <= j_end; ++j) {
      int32_t m = kNegInf;
      if (j >= 1 && j - 1 >= lo_ && j - 1 <= hi_) {
        const int32_t up_left = hp[j - 1];
        if (up_left > kNegInf) {
          const int32_t rj = at_.R(j);
          m = (same_ && li == rj) ? kNegInf : up_left + score_[lc][R_[rj]];
        }
      }
      int32_t fv = kNegInf;
      uint8_t bits = 0;
      if (j <= hi_) {
        const int32_t opened = hp[j] + open_;
        const int32_t extended = fp[j] + ext_;
        fv = std::max(opened, extended);
        if (extended > opened) bits |= kFExtends;
      }
      const int32_t e_opened = h_left + open_;
      const int32_t e_extended = e_left + ext_;
      int32_t ev = std::max(e_opened, e_extended);
      if (e_extended > e_opened) bits |= kEExtends;
      int32_t hv;
      if (m >= ev && m >= fv) {
        hv = m;
      } else if (ev >= fv) {
        hv = ev;
        bits |= kFromE;
      } else {
        hv = fv;
        bits |= kFromF;
      }
      if (hv < best_ - xdrop_) {
        hv = ev = fv = kNegInf;
      } else {
        if (first_live < 0) first_live = j;
        last_live = j;
        if (hv > row_best_) {
          row_best_ = hv;
          row_best_j_ = j;
        }
        if (hv > best_) {
          best_ = hv;
          bi_ = i;
          bj_ = j;
        }
      }
      h[j] = hv;
      e[j] = ev;
      f[j] = fv;
      tr[j] = bits;
      h_left = hv;
      e_left = ev;
      // Past the row before, only a gap along R carries a cell: a dead one ends the row.
      if (j > hi_ && hv == kNegInf) {
        ++j;
        break;
      }
    }
    w_.trace.resize(trace_at + static_cast<size_t>(j - lo_));
    w_.row_hi.push_back(j - 1);
    if (first_live < 0) return false;
    slo_ = lo_;
    lo_ = first_live;
    hi_ = last_live;
    return true;
  }

  int32_t best() const { return best_; }
  int32_t best_row() const { return bi_; }
  int32_t best_column() const { return bj_; }
  int32_t row_best_column() const { return row_best_j_; }

 private:
  const int32_t (&score_)[32][32];
  const int32_t open_, ext_;
  const uint8_t* L_;
  const uint8_t* R_;
  const Walk at_;
  const int32_t nr_, xdrop_;
  const bool same_;
  ExtendState& w_;
  // Past the live columns of the row before, only a gap along R carries a cell on, for at
  // most this many columns.
  const int32_t e_reach_;
  int cur_ = 0;
  // Live columns of the row before: [lo_, hi_]; its cells are stored from column slo_ on.
  int32_t lo_ = 0, hi_ = 0, slo_ = 0;
  int32_t best_ = 0, bi_ = 0, bj_ = 0;
  int32_t row_best_ = 0, row_best_j_ = 0;
};

// The path's pairs as blocks of consecutive diagonal pairs, in the walk's direction.
void PathBlocks(const ExtendState& w, const Walk& at, int32_t bi, int32_t bj,
                std::vector<XDropBlock>& blocks) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  TraceBack(w, bi, bj, pairs);
  std::reverse(pairs.begin(), pairs.end());
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [i, j] = pairs[k];
    if (!blocks.empty() && k > 0 && pairs[k - 1].first == i - 1 && pairs[k - 1].second == j - 1)
      ++blocks.back().len;
    else
      blocks.push_back({at.L(i), at.R(j), 1});
  }
}

}  // namespace

int32_t XDropExtend(const RunContext& run, const uint8_t* L, int32_t l0, int32_t l_end,
                    const uint8_t* R, int32_t r0, int32_t r_end, int dir, int32_t xdrop, bool same,
                    ExtendState& w, int32_t& dl, int32_t& dr, std::vector<XDropBlock>& blocks,
                    const std::function<bool(int32_t, int32_t)>& stop) {
  blocks.clear();
  dl = dr = 0;
  const int32_t nl = dir > 0 ? l_end - l0 : l0 - l_end;
  const int32_t nr = dir > 0 ? r_end - r0 : r0 - r_end;
  if (nl <= 0 || nr <= 0 || xdrop <= 0) return 0;
  const Walk at{l0, r0, dir};
  XDropTable table(run, L, R, at, nr, xdrop, same, w);
  table.FirstRow();
  for (int32_t i = 1; i <= nl; ++i) {
    if (!table.NextRow(i)) break;
    if (static_cast<int64_t>(w.trace.size()) > kMaxCells) break;
    // Another alignment, extended before, already runs here: this one ends at its best.
    if (stop && (i & 31) == 0 && stop(at.L(i), at.R(table.row_best_column()))) break;
  }
  if (table.best() <= 0) return 0;
  PathBlocks(w, at, table.best_row(), table.best_column(), blocks);
  dl = table.best_row();
  dr = table.best_column();
  return table.best();
}

namespace {

// The tuples of the alignments extended so far on one second-file chunk, found by 1 kb of
// the second sequence and 32 diagonals.
struct Segment {
  int32_t r_begin, r_end, diag;
};
constexpr int32_t kRShift = 10;
constexpr int32_t kDiagBucket = 32;
// A point lies on an alignment when a tuple of it covers the point's position on the
// second sequence within this many diagonals.
constexpr int32_t kOnDiagonals = 24;

int32_t FloorDiv(int32_t a, int32_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

uint64_t Key(int32_t r_bucket, int32_t d_bucket) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(r_bucket)) << 32) |
         static_cast<uint32_t>(d_bucket);
}

class Covered {
 public:
  // Tuple t of an alignment, with the stretch from r_from (the end of the tuple before) on.
  void Add(const Tuple* t, int32_t r_from) {
    const Segment s{std::min(r_from, t->end_R - t->size), t->end_R, t->diag};
    if (s.r_end <= s.r_begin) return;
    const int32_t db = FloorDiv(s.diag, kDiagBucket);
    for (int32_t rb = s.r_begin >> kRShift; rb <= (s.r_end - 1) >> kRShift; ++rb)
      grid_[Key(rb, db)].push_back(s);
  }
  bool Has(int32_t l, int32_t r) const {
    const int32_t d = r - l;
    const int32_t db = FloorDiv(d, kDiagBucket);
    for (int32_t b = db - 1; b <= db + 1; ++b) {
      auto it = grid_.find(Key(r >> kRShift, b));
      if (it == grid_.end()) continue;
      for (const Segment& s : it->second)
        if (r >= s.r_begin && r < s.r_end && std::abs(s.diag - d) <= kOnDiagonals) return true;
    }
    return false;
  }

 private:
  std::unordered_map<uint64_t, std::vector<Segment>> grid_;
};

Tuple* NewBlockTuple(int32_t l_first, int32_t r_first, int32_t len) {
  Tuple* t = CreateTuple();
  t->next = nullptr;
  t->end_R = r_first + len;
  t->diag = r_first - l_first;
  t->size = len;
  return t;
}

// The MAs of one second-file chunk, best first, as places in the strand's list. Chunks are
// apart on the second sequence: their extensions and coverage are independent.
struct ChunkGroup {
  int32_t chunk;
  std::vector<size_t> best_first;
};

// What the extensions of one strand share; the tasks given to other threads hold it.
struct ExtendJob {
  const RunContext* run;
  const uint8_t* first;
  int32_t first_len;
  const uint8_t* second;
  const int32_t* chunkstart;
  const int32_t* chunksize;
  std::vector<MA*> order;     // the strand's list
  std::vector<uint8_t> gone;  // per place: a part of an MA extended before (each written once)
  std::vector<ChunkGroup> groups;
  std::atomic<size_t> next{0};
  size_t done = 0;           // groups finished (under mutex)
  int64_t helper_ticks = 0;  // processor time of the other threads (under mutex)
  std::mutex mutex;
  std::condition_variable all_done;
};

void ExtendGroup(ExtendJob& job, const ChunkGroup& g, ExtendState& w) {
  const RunContext& run = *job.run;
  const int32_t xdrop = run.opt->gp_extend_xdrop;
  const uint8_t* R = job.second + job.chunkstart[g.chunk];
  const int32_t r_len = job.chunksize[g.chunk];
  const bool same = job.first == R;
  const uint8_t* first = job.first;
  const int32_t first_len = job.first_len;
  Covered covered;
  std::vector<XDropBlock> blocks;
  const std::function<bool(int32_t, int32_t)> met = [&covered](int32_t l, int32_t r) {
    return covered.Has(l, r);
  };
  for (const size_t k : g.best_first) {
    MA* m = job.order[k];
    const bool begin_on = covered.Has(m->begin_L, m->begin_R);
    const bool end_on = covered.Has(m->end_L - 1, m->end_R - 1);
    if (begin_on && end_on) {
      job.gone[k] = 1;
      continue;
    }
    int32_t dl = 0, dr = 0;
    if (!end_on) {
      const int32_t gain = XDropExtend(run, first, m->end_L, first_len, R, m->end_R, r_len, 1,
                                       xdrop, same, w, dl, dr, blocks, met);
      if (gain > 0) {
        Tuple* last = m->last_tuple;
        if (!last)
          for (last = m->tuples; last->next;) last = last->next;
        for (const XDropBlock& b : blocks) {
          last->next = NewBlockTuple(b.l, b.r, b.len);
          last = last->next;
        }
        m->last_tuple = last;
        m->end_L += dl;
        m->end_R += dr;
        m->score += gain;
      }
    }
    if (!begin_on) {
      const int32_t gain = XDropExtend(run, first, m->begin_L, 0, R, m->begin_R, 0, -1, xdrop, same,
                                       w, dl, dr, blocks, met);
      if (gain > 0) {
        // The blocks run backwards: each one comes before the ones found earlier.
        for (const XDropBlock& b : blocks) {
          Tuple* t = NewBlockTuple(b.l - b.len + 1, b.r - b.len + 1, b.len);
          t->next = m->tuples;
          m->tuples = t;
        }
        m->begin_L -= dl;
        m->begin_R -= dr;
        m->score += gain;
      }
    }
    int32_t r_from = INT32_MAX;
    for (const Tuple* t = m->tuples; t; t = t->next) {
      covered.Add(t, r_from);
      r_from = t->end_R;
    }
  }
}

// Takes groups until none is left; own: the strand's buffers (another thread makes its own).
void WorkOnGroups(ExtendJob& job, ExtendState* own) {
  ExtendState mine;
  ExtendState& w = own ? *own : mine;
  for (;;) {
    const size_t g = job.next.fetch_add(1);
    if (g >= job.groups.size()) return;
    const int64_t start = own ? 0 : ThreadProcessorTicks();
    ExtendGroup(job, job.groups[g], w);
    std::lock_guard<std::mutex> lock(job.mutex);
    if (!own) job.helper_ticks += ThreadProcessorTicks() - start;
    if (++job.done == job.groups.size()) job.all_done.notify_all();
  }
}

}  // namespace

int64_t ExtendMAList(const ExtendStrand& f, const uint8_t* first, int32_t first_len,
                     const uint8_t* second, const int32_t* chunkstart, const int32_t* chunksize) {
  if (f.run->opt->gp_extend_xdrop <= 0 || !f.list->list_MA_head) return 0;
  auto job = std::make_shared<ExtendJob>();
  job->run = f.run;
  job->first = first;
  job->first_len = first_len;
  job->second = second;
  job->chunkstart = chunkstart;
  job->chunksize = chunksize;
  std::vector<MA*>& order = job->order;
  for (MA* m = f.list->list_MA_head; m; m = m->next) order.push_back(m);
  job->gone.assign(order.size(), 0);
  std::vector<size_t> best_first(order.size());
  for (size_t k = 0; k < order.size(); ++k) best_first[k] = k;
  std::stable_sort(best_first.begin(), best_first.end(),
                   [&order](size_t a, size_t b) { return order[a]->score > order[b]->score; });
  std::unordered_map<int32_t, size_t> group_of;
  for (const size_t k : best_first) {
    const int32_t chunk = order[k]->chunk_R;
    auto [it, fresh] = group_of.emplace(chunk, job->groups.size());
    if (fresh) job->groups.push_back({chunk, {}});
    job->groups[it->second].best_first.push_back(k);
  }
  // Other threads take groups too; the tasks hold the job, so one that starts after the
  // groups are all done finds nothing and lets it go.
  if (f.submit) {
    for (size_t g = 1; g < job->groups.size(); ++g)
      f.submit([job] { WorkOnGroups(*job, nullptr); }, f.helpers);
  }
  WorkOnGroups(*job, f.state);
  {
    std::unique_lock<std::mutex> lock(job->mutex);
    job->all_done.wait(lock, [&job] { return job->done == job->groups.size(); });
  }
  const std::vector<uint8_t>& gone = job->gone;

  // The list keeps its order without the MAs that were parts of others.
  MA* head = nullptr;
  MA* tail = nullptr;
  for (size_t k = 0; k < order.size(); ++k) {
    MA* m = order[k];
    if (gone[k]) {
      FreeMAWithTuples(m);
      continue;
    }
    if (tail)
      tail->next = m;
    else
      head = m;
    tail = m;
  }
  if (tail) tail->next = nullptr;
  f.list->list_MA_head = head;
  f.list->list_MA_tail = tail;
  return job->helper_ticks;
}

}  // namespace vrim
