// The seed hit scan: one core shared by the forward self scan, the reverse self scan and
// the multi-chunk scan, which differ in the diagonal offset, the partners examined, the
// probe clamp, and a few bounds.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/simd.h"
#if VRIM_SIMD_SSE2
#include <emmintrin.h>
#endif

#include "base/alloc.h"
#include "base/huge_pages.h"
#include "base/messages.h"
#include "search/key_lists.h"
#include "search/live_tuples.h"
#include "search/pair_scan.h"
#include "search/scan.h"
#include "search/scan_ahead.h"
#include "search/scan_internal.h"
#include "search/scan_steps.h"
#include "seed/key_index.h"

namespace vrim {

namespace scan_internal {

void BuildKeyOps(const Options& opt, int s, SeedKeyOps& ops) {
  const std::string& m = opt.gp_motif[s];
  ops = SeedKeyOps{};
  ops.span = opt.gp_motif_span[s];
  if (ops.span > 32 || opt.gp_motif_weight[s] > 30 || static_cast<int32_t>(m.size()) != ops.span)
    return;  // WindowKey handles these windows
  int32_t k = 0;
  const int32_t n = ops.span;
  while (k < n) {
    if (m[k] == '#') {
      int32_t b = k;
      while (b + 1 < n && m[b + 1] == '#') ++b;
      ops.shift[ops.nops] = static_cast<uint8_t>(64 - 2 * (b + 1));
      ops.width[ops.nops] = static_cast<uint8_t>(2 * (b - k + 1));
      ++ops.nops;
      k = b + 1;
    } else {
      if (m[k] == '@') {
        ops.shift[ops.nops] = static_cast<uint8_t>(64 - 2 * (k + 1));
        ops.width[ops.nops] = 1;
        ++ops.nops;
      }
      ++k;
    }
  }
  ops.fast = true;
}

int32_t ComputeDiagMask(const RunContext& run, int64_t indexed_len, int64_t max_diag) {
  const int32_t gv_rho = run.gv_rho;
  const int32_t gv_delta = run.gv_delta;
  const int64_t need = int64_t{gv_rho} + indexed_len + gv_delta + 32772;
  int64_t mask = 0;
  while (mask <= need) mask = 2 * mask + 1;
  const int64_t top = max_diag + std::max<int64_t>(gv_delta, 0) + std::max<int64_t>(gv_rho, 0);
  if (mask > INT32_MAX || top > INT32_MAX) {
    char msg[256];
    std::snprintf(msg, sizeof msg,
                  "* Error : \"sequences too long for the diagonal tables of the seed scan "
                  "(indexed length %lld, largest diagonal %lld)\"",
                  static_cast<long long>(indexed_len), static_cast<long long>(max_diag));
    FatalMessage(msg);
  }
  return static_cast<int32_t>(mask);
}

}  // namespace scan_internal

void initialise_deltashift(RunContext& run) {
  std::vector<int32_t>& gv_delta_shift = run.gv_delta_shift;
  const int32_t gv_delta = run.gv_delta;
  if (!gv_delta_shift.empty()) return;
  const int64_t n = 2 * int64_t{gv_delta} + 2;
  if (n <= 0) return;
  Allocate("gv_delta_shift", "\"initialise_deltashift\"()",
           [&] { gv_delta_shift.assign(static_cast<size_t>(n), 0); });
  int32_t sign = 1;
  for (int64_t i = 1; i <= 2 * int64_t{gv_delta} + 1; ++i) {
    gv_delta_shift[static_cast<size_t>(i - 1)] = static_cast<int32_t>(sign * i / 2);
    sign = -sign;
  }
}

namespace {

using namespace scan_internal;

// Between two chunks of the second file: the diagonal cells written by the last one are
// emptied again, or the whole tables past kUsedMax written cells or after a sweep of the
// 16-bit cells (which rewrote cells it did not record).
// sorted: the recorded cells are sorted first when there are more than 255 (the writes then
// go through memory in order); otherwise the whole tables are emptied past a sixteenth of
// their cells.
void ResetCells(Scan& sc, bool swept, bool sorted = true) {
  const size_t cells = static_cast<size_t>(sc.mask) + 1;
  const uint16_t empty16 = NarrowCells::Empty(0);
  int32_t* const pos = sc.pos_tab.get();
  uint16_t* const pos16 = sc.pos16_tab.get();
  uint64_t* const live = sc.live_tab.get();
  const int32_t nused = sc.nused;
  const bool few = sorted || static_cast<size_t>(nused) < cells / 16;
  if (nused < kUsedMax && !swept && few) {
    if (sorted && nused > 255) std::sort(sc.used.begin(), sc.used.begin() + nused);
    const int32_t* const used = sc.used.data();
    const int32_t mask = sc.mask;
    const bool narrow = sc.narrow;
    for (int32_t k = 0; k < nused; ++k) {
      const int32_t cell = used[k] & mask;
      if (narrow) {
        pos16[cell] = empty16;
      } else {
        pos[cell] = -1;
        live[cell >> 6] &= ~(uint64_t{1} << (cell & 63));
      }
    }
  } else {
    if (sc.narrow) {
      std::fill(pos16, pos16 + cells + 16, empty16);
    } else {
      std::memset(pos, 0xff, cells * sizeof(int32_t));
      std::memset(live, 0, (cells / 64 + 1) * sizeof(uint64_t));
    }
  }
}

// Every 32768 positions (final = 0) and at the end (final = 1, p = LY): the hits counted,
// the progress report, and the flush of the finished chains (of all chains at the end).
void Checkpoint(Scan& sc, const uint8_t* Y, int32_t LY, int32_t p, int final, int64_t progress_base,
                int64_t progress_total, int64_t& nb_hits) {
  const ScanStrand& f = sc.f;
  const ScanHooks& hooks = *sc.hooks;
  StrandCounters& counters = *f.counters;
  f.scan->scan_pos = p;
  counters.nb_single_hit += nb_hits;
  nb_hits = 0;
  if (hooks.progress) hooks.progress(progress_base + p, progress_total, hooks.strand);
  ChargeTime(counters, counters.time_hits);
  FlushTupleLists(sc.indexed, sc.indexed_len, Y, LY, final, f, hooks);
  ChargeTime(counters, counters.time_align);
}

// ScanLetters with the hits gathered ahead by other threads (HitsAhead): the same steps
// per hit in the same order, the same sweeps and checkpoints. The cells of the hit
// kPartnersAhead places on are fetched from its gathered diagonal.
template <Mode M, bool N>
void ScanGathered(Scan& sc, const uint8_t* Y, int32_t LY, int64_t progress_base,
                  int64_t progress_total) {
  const ScanStrand& f = sc.f;
  const RunContext& run = *f.run;
  const Options& opt = *run.opt;
  StrandCounters& counters = *f.counters;
  const uint8_t* const X = sc.indexed;
  const int32_t LX = sc.indexed_len;
  const int32_t off = sc.off;
  const int32_t mask = sc.mask;
  const int32_t nseeds = opt.gp_nb_motifs;
  // The sweeps of large 16-bit tables are shared with the threads that gather the hits.
  std::optional<SplitSweep> split;
  if (N && static_cast<size_t>(mask) + 1 >= SplitSweep::kMinCells)
    split.emplace(sc.hooks->run_ahead, sc.hooks->helpers);
  sc.split = split ? &*split : nullptr;
  const HitSteps<M, N> steps(sc);
  sc.split = nullptr;
  const DiagCells<N>& cells = steps.cells;
  const NeighbourProbe probe(run, mask, off);
  scan_internal::AheadSource src;
  src.Y = Y;
  src.LY = LY;
  src.nokey = run.code_nokey;
  src.layouts = run.gv_seed_layout;
  src.nseeds = nseeds;
  for (int32_t s = 0; s < nseeds; ++s) {
    src.ops[s] = sc.ops[s];
    src.kf[s] = sc.f.keys->keycode_first[s].data();
    src.lc[s] = sc.lists[static_cast<size_t>(s)].data();
  }
  src.off = off;
  src.bound = M == Mode::kSelf      ? scan_internal::PartnerBound::kSelf
              : M == Mode::kReverse ? scan_internal::PartnerBound::kReverse
                                    : scan_internal::PartnerBound::kNone;
  src.tandem = opt.gp_tandem;
  src.LX = LX;
  if (opt.gp_hitcriterion != 1) {
    // With two hits to a chain, the hits that meet no other are left to the gathering
    // threads (IsolationApplies).
    int32_t span_lo = INT32_MAX, span_hi = 0;
    for (int32_t s = 0; s < nseeds; ++s) {
      span_lo = std::min(span_lo, sc.ops[s].span);
      span_hi = std::max(span_hi, sc.ops[s].span);
    }
    // Far enough that no probe of a later hit reaches a left-out end, and that no tuple
    // grows across a left-out hit (docs/threads.md).
    const int64_t reach =
        std::max<int64_t>(int64_t{run.gv_rho} + (span_hi - span_lo) + 2, int64_t{span_hi} + 2);
    src.reach = reach > 0 && reach < (1 << 15) - 1 ? static_cast<int32_t>(reach) : 0;
    src.delta = run.gv_delta;
    while (src.delta > 0 && (int64_t{1} << src.bucket_shift) < src.delta) ++src.bucket_shift;
  }
  scan_internal::HitsAhead ahead(src, sc.hooks->run_ahead, sc.hooks->helpers);
  int64_t nb_hits = 0;
  for (int32_t b = 0; b < LY; b += scan_internal::kAheadBlock) {
    const scan_internal::HitBlock& block = ahead.Take(b);
    counters.time_hits += block.ticks;
    const int32_t* const diags = block.diag.data();
    const int32_t nd = static_cast<int32_t>(block.diag.size());
    const int32_t* first = block.first.data();
    // Every hit is counted, those left out too: the position's own before its checkpoint.
    nb_hits += block.hits_first;
    for (int32_t p = b; p < block.end; ++p) {
      steps.SweepBefore(p);
      for (int32_t s = 0; s < nseeds; ++s, ++first) {
        const int32_t w = sc.ops[s].span;
        const int32_t j = p + w;
        const int32_t lo = (M == Mode::kSelf) ? 0 : j;
        const int32_t hi = p + off;
        for (int32_t k = first[0]; k < first[1]; ++k) {
          // The hits were gathered on another thread: those further on are fetched too.
          __builtin_prefetch(diags + k + kGatheredLinesAhead);
          if (k + kGatheredAhead < nd)
            cells.fetch_window((diags[k + kGatheredAhead] - probe.delta) & mask);
          const int32_t diag = diags[k];
          steps.Hit(probe, X, LX, Y, LY, diag, lo, hi, j, j + off - diag, w, p);
        }
      }
      if ((p & 0x7FFF) == 0) Checkpoint(sc, Y, LY, p, 0, progress_base, progress_total, nb_hits);
    }
    nb_hits += block.hits - block.hits_first;
  }
  Checkpoint(sc, Y, LY, LY, 1, progress_base, progress_total, nb_hits);
}

// Scans the letters Y[0, LY) against the index: every position, every seed, every listed
// partner; periodic flushes every 32768 positions and the final one. progress_base and
// progress_total give the progress report's position offset and total.
template <Mode M, bool N>
void ScanLetters(Scan& sc, const uint8_t* Y, int32_t LY, int64_t progress_base,
                 int64_t progress_total) {
  if (sc.hooks->run_ahead && LY >= kGatherAheadMin) {
    ScanGathered<M, N>(sc, Y, LY, progress_base, progress_total);
    return;
  }
  const ScanStrand& f = sc.f;
  const RunContext& run = *f.run;
  const Options& opt = *run.opt;
  const uint8_t* const X = sc.indexed;
  const int32_t LX = sc.indexed_len;
  const int32_t off = sc.off;
  const int32_t mask = sc.mask;
  const int32_t tandem = opt.gp_tandem;
  const int32_t nseeds = opt.gp_nb_motifs;
  const HitSteps<M, N> steps(sc);
  const DiagCells<N>& cells = steps.cells;
  const NeighbourProbe probe(run, mask, off);
  LookAhead ahead(sc, Y, LY, run);
  int64_t nb_hits = 0;
  ahead.prime(cells);

  for (int32_t p = 0; p < LY; ++p) {
    steps.SweepBefore(p);
    ahead.advance(p, cells);
    const LookAhead::Ahead& a = ahead.at(p);
    for (int32_t s = 0; s < nseeds; ++s) {
      int32_t i = a.begin[s];
      if (i < 0) continue;
      const int32_t e_idx = a.end[s];
      const int32_t w = ahead.spans[s];
      const int32_t j = p + w;
      const int32_t* const list = ahead.lc[s];
      const int32_t list_size = ahead.lsize[s];
      const int32_t lo = (M == Mode::kSelf) ? 0 : j;
      const int32_t hi = p + off;
      const int32_t g_bound = (M == Mode::kSelf) ? j - tandem : LX - j;
      for (; i != e_idx; ++i) {
        const int32_t g = list[i];
        if (g < 0) break;
        // The diagonal cells are read in random order: fetch those of a later partner.
        if (i + kPartnersAhead < list_size) {
          const int32_t ga = list[i + kPartnersAhead];
          cells.fetch_window((j - ga + off - probe.delta) & mask);
        }
        if constexpr (M != Mode::kChunks) {
          if (g >= g_bound) break;
        }
        ++nb_hits;
        steps.Hit(probe, X, LX, Y, LY, j - g + off, lo, hi, j, g, w, p);
      }
    }
    if ((p & 0x7FFF) == 0) Checkpoint(sc, Y, LY, p, 0, progress_base, progress_total, nb_hits);
  }
  Checkpoint(sc, Y, LY, LY, 1, progress_base, progress_total, nb_hits);
}

// Checkpoint of a pair scan. The processor clock is read only around a flush that has
// chains to assemble: pairs are short (a few dozen hits), and the time between two such
// flushes is the scan's, charged to the pass's timer at the next reading.
void PairCheckpoint(Scan& sc, StrandCounters& timer, const uint8_t* Y, int32_t LY, int32_t p,
                    int final, int64_t progress_base, int64_t progress_total, int64_t& nb_hits) {
  const ScanStrand& f = sc.f;
  const ScanHooks& hooks = *sc.hooks;
  f.scan->scan_pos = p;
  f.counters->nb_single_hit += nb_hits;
  nb_hits = 0;
  if (hooks.progress) hooks.progress(progress_base + p, progress_total, hooks.strand);
  if (!f.scan->tl_head->next) return;  // no chain: the flush would do nothing
  ChargeTime(timer, timer.time_hits);
  FlushTupleLists(sc.indexed, sc.indexed_len, Y, LY, final, f, hooks);
  ChargeTime(timer, timer.time_align);
}

// The cells a pair's hits can read or write: the probe window [diag - delta, diag + delta]
// of each hit (first cell of each window, width 2 delta + 1; cells taken modulo the mask).
// A short first-file chunk against a long second-file chunk has a few dozen hits, but
// tables sized for the whole second chunk: sweeping and emptying only these windows gives
// every cell the pair reads the value the sweeps of the whole table would.
struct PairWindows {
  std::vector<int32_t> first;
  int32_t width = 0;
  int32_t mask = 0;
  bool on = false;  // the pair's sweeps and emptying go through the windows

  template <class Touch>
  void ForEachCell(Touch&& touch) const {
    for (const int32_t w : first)
      for (int32_t l = 0; l < width; ++l) touch((w + l) & mask);
  }
};

// Whether the 16-bit cells of a pair are swept and emptied through its windows, and if so
// the windows of its hits: when they hold fewer than a sixteenth of the cells.
void ListPairWindows(const Scan& sc, const RunContext& run, int32_t LY, const PairHit* hits,
                     size_t nhits, PairWindows& out) {
  out.on = false;
  out.first.clear();
  if (!sc.narrow || LY <= NarrowCells::kBlock) return;  // no sweep: the used cells suffice
  const int32_t delta = run.gv_delta;
  out.width = 2 * delta + 1;
  out.mask = sc.mask;
  const size_t cells = static_cast<size_t>(sc.mask) + 1;
  if (nhits * static_cast<size_t>(out.width) >= cells / 16) return;
  out.first.resize(nhits);
  for (size_t h = 0; h < nhits; ++h) {
    const PairHit& hit = hits[h];
    const int32_t diag = hit.p() + sc.ops[hit.s()].span - hit.g + sc.off;
    out.first[h] = (diag - delta) & sc.mask;
  }
  out.on = true;
}

// SweepNarrowCells on the windows' cells only.
void SweepPairWindows(uint16_t* cells, const PairWindows& windows, int32_t p_s, int32_t keep) {
  const uint16_t empty = NarrowCells::Empty(p_s);
  windows.ForEachCell([&](int32_t c) {
    if (NarrowCells::Age(p_s, cells[c]) > keep)
      cells[c] = static_cast<uint16_t>(empty | (cells[c] & NarrowCells::kLive));
  });
}

// ScanLetters of the multi-chunk scan with the hits given in scan order instead of looked
// up in the chunk's own index: the same steps per hit, sweeps and checkpoints. The hits may
// come in pieces (Feed), each piece those of the positions below its bound. The 16-bit cells
// are swept through the pair's windows when windows->on (windows known for a whole pair only).
template <bool N>
class Replay {
 public:
  Replay(Scan& sc, const NeighbourProbe& probe, StrandCounters& timer, const uint8_t* Y, int32_t LY,
         int64_t progress_base, int64_t progress_total, const PairWindows* windows)
      : sc_(sc),
        windows_(windows),
        probe_(probe),
        timer_(timer),
        Y_(Y),
        LY_(LY),
        base_(progress_base),
        total_(progress_total),
        steps_(sc) {
    for (int32_t s = 0; s < sc.f.run->opt->gp_nb_motifs; ++s) span_[s] = sc.ops[s].span;
  }

  // The hits of the positions below through (all of the pair's there, in scan order), and
  // the sweeps and checkpoints below it.
  void Feed(const PairHit* hits, size_t nhits, int64_t through) {
    hits_ = hits;
    nhits_ = nhits;
    h_ = 0;
    for (; p_ < LY_ && p_ < through; p_ += kStep) {
      HandleUntil(p_);
      if (N && windows_ && windows_->on) {
        if (p_ > 0)
          SweepPairWindows(sc_.pos16_tab.get(), *windows_, p_,
                           NarrowCells::kLead + sc_.f.run->gv_rho);
      } else {
        steps_.SweepBefore(p_);
      }
      if ((p_ & 0x7FFF) != 0) continue;
      HandleUntil(int64_t{p_} + 1);
      Checkpoint(p_);
      if constexpr (!N) {
        // With no chain and no hit before the next one, the checkpoints up to it only draw
        // the progress bar: the last of them draws the same dots, and nothing is written
        // in between. (The 16-bit cells need their sweeps, so this is for the 32-bit ones:
        // a pair of a short record and a long chunk has a few hits over many checkpoints.)
        if (!sc_.f.scan->tl_head->next) {
          const int64_t next = h_ < nhits_ ? hits_[h_].p() : std::min<int64_t>(through, LY_);
          const int32_t last = static_cast<int32_t>((next - 1) & ~int64_t{0x7FFF});
          if (last > p_) {
            p_ = last;
            Checkpoint(p_);
          }
        }
      }
    }
    HandleUntil(std::min<int64_t>(through, p_));
  }
  // The checkpoints left and the final one.
  void End() {
    Feed(nullptr, 0, INT64_MAX);
    Checkpoint(LY_, 1);
  }

 private:
  // As in the scan: the 16-bit cells are swept before the hits of every kBlock-th position,
  // the checkpoint comes after those of every 32768th.
  static constexpr int32_t kStep = N ? NarrowCells::kBlock : 0x8000;
  static_assert(0x8000 % kStep == 0);
  // The diagonal cells of a later hit are fetched ahead: the hits of a pair fall on
  // diagonals in no order.
  static constexpr size_t kCellsAhead = 8;

  __attribute__((always_inline)) void HandleUntil(int64_t end) {
    const uint64_t stop = end > (INT64_MAX >> PairHit::kSeedBits)
                              ? UINT64_MAX
                              : static_cast<uint64_t>(end) << PairHit::kSeedBits;
    const DiagCells<N>& cells = steps_.cells;
    const int32_t off = sc_.off;
    const int32_t mask = sc_.mask;
    const uint8_t* const X = sc_.indexed;
    const int32_t LX = sc_.indexed_len;
    for (; h_ < nhits_ && hits_[h_].ps < stop; ++h_) {
      if (h_ + kCellsAhead < nhits_) {
        const PairHit& later = hits_[h_ + kCellsAhead];
        cells.fetch_window((later.p() + span_[later.s()] - later.g + off - probe_.delta) & mask);
      }
      const PairHit& hit = hits_[h_];
      const int32_t p = hit.p();
      const int32_t g = hit.g;
      const int32_t w = span_[hit.s()];
      const int32_t j = p + w;
      ++nb_hits_;
      steps_.Hit(probe_, X, LX, Y_, LY_, j - g + off, j, p + off, j, g, w, p);
    }
  }
  void Checkpoint(int32_t p, int final = 0) {
    PairCheckpoint(sc_, timer_, Y_, LY_, p, final, base_, total_, nb_hits_);
  }

  Scan& sc_;
  const PairWindows* const windows_;
  const NeighbourProbe& probe_;
  StrandCounters& timer_;
  const uint8_t* const Y_;
  const int32_t LY_;
  const int64_t base_;
  const int64_t total_;
  const HitSteps<Mode::kChunks, N> steps_;
  int32_t span_[kMaxSeeds];
  int64_t nb_hits_ = 0;
  int32_t p_ = 0;  // the next sweep or checkpoint
  const PairHit* hits_ = nullptr;
  size_t nhits_ = 0;
  size_t h_ = 0;
};

}  // namespace

int ScanHitsSelf(const uint8_t* letters, int32_t L, const ScanStrand& f, const ScanHooks& hooks) {
  Scan sc;
  PrepareScan(sc, f, hooks, letters, L, 0, L);
  if (sc.narrow)
    ScanLetters<Mode::kSelf, true>(sc, letters, L, 0, L);
  else
    ScanLetters<Mode::kSelf, false>(sc, letters, L, 0, L);
  FinishScan(sc);
  return 0;
}

int ScanHitsSelfReverse(const uint8_t* indexed, const uint8_t* scanned, int32_t L,
                        const ScanStrand& f, const ScanHooks& hooks) {
  Scan sc;
  PrepareScan(sc, f, hooks, indexed, L, L, 2 * int64_t{L});
  if (sc.narrow)
    ScanLetters<Mode::kReverse, true>(sc, scanned, L, 0, L);
  else
    ScanLetters<Mode::kReverse, false>(sc, scanned, L, 0, L);
  FinishScan(sc);
  return 0;
}

int ScanHitsChunks(const uint8_t* indexed, int32_t L1, const uint8_t* second, int32_t L2,
                   int32_t nbchunks, const int32_t* chunksize, const int32_t* chunkstart,
                   const ScanStrand& f, const ScanHooks& hooks) {
  ScanState& st = *f.scan;
  StrandCounters& counters = *f.counters;
  if (L1 < f.run->opt->gp_motif_span_min) {
    // An indexed chunk shorter than every seed holds no seed window, so no key: scanning the
    // second sequence could find nothing. Only its share of the progress bar is drawn, so
    // that a file of many tiny chunks costs no full scan per chunk.
    st.chunk2_index = nbchunks;
    if (hooks.progress) hooks.progress(L2, L2, hooks.strand);
    return 0;
  }
  const int64_t longest = LongestChunk(chunksize, 0, nbchunks);
  Scan sc;
  PrepareScan(sc, f, hooks, indexed, L1, L1, int64_t{L1} + longest);
  Allocate("last_chunk_diag_used", "\"Assemble\"()", [&] { sc.used.assign(kUsedMax, 0); });
  sc.nused = 0;
  st.chunk2_index = 0;
  bool swept = false;
  for (int32_t c = 0; c < nbchunks; ++c) {
    st.chunk2_index = c;
    ResetCells(sc, swept);
    ChargeTime(counters, counters.time_preproc);
    st.scan_pos = 0;
    sc.nused = 0;
    const uint8_t* letters = second + chunkstart[c];
    if (sc.narrow)
      ScanLetters<Mode::kChunks, true>(sc, letters, chunksize[c], chunkstart[c], L2);
    else
      ScanLetters<Mode::kChunks, false>(sc, letters, chunksize[c], chunkstart[c], L2);
    // A chunk long enough to have swept the 16-bit cells rewrote cells it did not record.
    swept = sc.narrow && chunksize[c] > NarrowCells::kBlock;
    st.chunk2_index = c + 1;
  }
  FinishScan(sc);
  return 0;
}

struct PairScanner::Tables {
  Scan sc;
  StrandCounters* timer = nullptr;
  int64_t longest_second = 0;
  bool swept = false;
  // The diagonal mask of the last first-file chunk length (the pairs' chunks are mostly
  // alike in length).
  int32_t mask_len = -1;
  int32_t mask = 0;
  // The neighbour probe of the pairs: its lanes depend on the run only, its mask and offset
  // are the pair's.
  std::optional<NeighbourProbe> probe;
  // The pair under way (none between pairs), with 16-bit or 32-bit cells.
  std::variant<std::monostate, Replay<true>, Replay<false>> replay;
  int32_t LY = 0;
  PairWindows windows;  // of the pair being scanned
};

PairScanner::PairScanner(const RunContext& run, int64_t longest_first, int64_t longest_second,
                         StrandCounters& timer, bool narrow_cells)
    : t_(std::make_unique<Tables>()) {
  const Options& opt = *run.opt;
  Scan& sc = t_->sc;
  t_->timer = &timer;
  t_->longest_second = longest_second;
  sc.mask = scan_internal::ComputeDiagMask(run, longest_first, longest_first + longest_second);
  for (int s = 0; s < opt.gp_nb_motifs; ++s) scan_internal::BuildKeyOps(opt, s, sc.ops[s]);
  AllocateDiagTables(sc, run, narrow_cells);
  Allocate("last_chunk_diag_used", "\"Assemble\"()", [&] { sc.used.assign(kUsedMax, 0); });
  sc.nused = 0;
}

PairScanner::~PairScanner() = default;

void PairScanner::ScanPair(const ScanStrand& f, const ScanHooks& hooks, const uint8_t* X,
                           int32_t LX, const uint8_t* Y, int32_t LY, int64_t progress_base,
                           int64_t progress_total, const PairHit* hits, size_t nhits) {
  BeginPair(f, hooks, X, LX, Y, LY, progress_base, progress_total);
  // With all its hits known, a pair sweeps its 16-bit cells through their windows.
  ListPairWindows(t_->sc, *f.run, LY, hits, nhits, t_->windows);
  FeedPair(hits, nhits, LY);
  EndPair();
}

void PairScanner::BeginPair(const ScanStrand& f, const ScanHooks& hooks, const uint8_t* X,
                            int32_t LX, const uint8_t* Y, int32_t LY, int64_t progress_base,
                            int64_t progress_total) {
  Scan& sc = t_->sc;
  ScanState& st = *f.scan;
  // The cells of the previous pair, with that pair's mask.
  ResetCells(sc, t_->swept, false);
  sc.nused = 0;
  sc.f = f;
  sc.hooks = &hooks;
  sc.indexed = X;
  sc.indexed_len = LX;
  sc.off = LX;
  if (LX != t_->mask_len) {
    t_->mask = scan_internal::ComputeDiagMask(*f.run, LX, int64_t{LX} + t_->longest_second);
    t_->mask_len = LX;
  }
  sc.mask = t_->mask;
  if (!t_->probe) t_->probe.emplace(*f.run, sc.mask, LX);
  t_->probe->mask = sc.mask;
  t_->probe->off = LX;
  if (!st.tl_head) {
    st.tl_head = CreateTupleList();
    st.tl_tail = st.tl_head;
  }
  st.first_offset = LX;
  st.scan_pos = 0;
  st.active = {&sc.ptr_tab, sc.mask};
  t_->LY = LY;
  t_->windows.on = false;
  if (sc.narrow)
    t_->replay.emplace<1>(sc, *t_->probe, *t_->timer, Y, LY, progress_base, progress_total,
                          &t_->windows);
  else
    t_->replay.emplace<2>(sc, *t_->probe, *t_->timer, Y, LY, progress_base, progress_total,
                          &t_->windows);
}

void PairScanner::FeedPair(const PairHit* hits, size_t nhits, int64_t through) {
  if (t_->replay.index() == 1)
    std::get<1>(t_->replay).Feed(hits, nhits, through);
  else
    std::get<2>(t_->replay).Feed(hits, nhits, through);
}

void PairScanner::EndPair() {
  Scan& sc = t_->sc;
  if (t_->replay.index() == 1)
    std::get<1>(t_->replay).End();
  else
    std::get<2>(t_->replay).End();
  t_->replay.emplace<0>();
  t_->swept = sc.narrow && t_->LY > NarrowCells::kBlock;
  PairWindows& windows = t_->windows;
  if (windows.on) {
    // Every cell the pair wrote lies in its windows: they are emptied now, as the whole
    // tables would be before the next pair.
    uint16_t* const cells = sc.pos16_tab.get();
    const uint16_t empty = NarrowCells::Empty(0);
    windows.ForEachCell([&](int32_t c) { cells[c] = empty; });
    windows.on = false;
    t_->swept = false;
    sc.nused = 0;
  }
  assert(sc.ptr_tab.size() == 0);
  sc.f.scan->active = ActiveTables{};
  sc.f.scan = nullptr;
}

}  // namespace vrim
