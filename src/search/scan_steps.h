// The parts of the seed hit scan's hot loop (src/search/scan_core.cpp, its only includer):
// the scan record and its diagonal tables, the ungapped extension of a hit, the probe of the
// neighbour diagonals, the look-ahead of the windows and the record and chain steps of a hit.
// Routines keep internal linkage (static), as they had in the scan's own file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/simd.h"
#if VRIM_SIMD_SSE2
#include <emmintrin.h>
#endif

#include "base/alloc.h"
#include "base/huge_pages.h"
#include "base/task_claim.h"
#include "search/key_lists.h"
#include "search/live_tuples.h"
#include "search/scan.h"
#include "search/scan_ahead.h"
#include "search/scan_internal.h"
#include "seed/key_index.h"

namespace vrim::scan_internal {

enum class Mode { kSelf, kReverse, kChunks };

constexpr int32_t kUsedMax = 16384;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Everything one scan call holds: the index, the diagonal tables and the letters.
class SplitSweep;

struct Scan {
  ScanStrand f;
  const ScanHooks* hooks = nullptr;
  // The sweeps of the 16-bit cells shared with other threads (none: done here).
  SplitSweep* split = nullptr;
  const uint8_t* indexed = nullptr;
  int32_t indexed_len = 0;
  int32_t off = 0;
  int32_t mask = 0;
  std::unique_ptr<int32_t[], FreeDeleter> pos_tab;
  // With the two-hit criterion the cells are kept in 16 bits instead (see NarrowCells):
  // the probe then reads half the memory.
  std::unique_ptr<uint16_t[], FreeDeleter> pos16_tab;
  bool narrow = false;
  // last_tuple_ptr_with_diag: a cell's tuple counts only while its live bit is set (in
  // live_tab, or in the 16-bit cell itself), so that recording a lone hit touches a bit only.
  LiveTuples ptr_tab;
  std::unique_ptr<uint64_t[], FreeDeleter> live_tab;
  std::vector<std::vector<int32_t>> lists;
  SeedKeyOps ops[kMaxSeeds];
  // Multi-chunk scan: the cells written while the current chunk is scanned.
  std::vector<int32_t> used;
  int32_t nused = 0;

  ~Scan() {
    if (f.scan) f.scan->active = ActiveTables{};
  }
};

// 16-bit diagonal cells. A cell holds the recorded end q modulo 2^15 in its upper 15 bits and
// the cell's live bit (whether it names a tuple, see Scan::ptr_tab) in its lowest, so that a
// hit reads and writes both in the line its probe fetched. At a hit ending at j the end is
// read back through r = (j + kLead - (cell >> 1)) mod 2^15, q = j + kLead - r. This is exact
// while j + kLead - q stays in [0, 2^15): with the two-hit criterion every recorded end is
// the end of a window at or before the current position, so q < j + kLead (kLead exceeds
// the span difference of the seeds), and every kBlock positions the cells that can no
// longer be reached by a probe (r > kLead + rho) get the empty end of that block (their
// live bits kept), whose r stays in [kEmptyAge, kEmptyAge + kBlock + kLead) < 2^15 for the
// block, far above every reachable r (rho is at most 8192). A cell whose r exceeds
// kLead + rho holds an end older than j - rho, or none, which the probe rejects alike.
struct NarrowCells {
  static constexpr int32_t kLead = 64;
  static constexpr int32_t kEmptyAge = 16320;
  static constexpr int32_t kBlock = 16384;
  static constexpr uint16_t kLive = 1;
  // The cell of end v with its live bit clear.
  static uint16_t Cell(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) << 1); }
  // The empty value of the block starting at position p_s.
  static uint16_t Empty(int32_t p_s) { return Cell(p_s + kLead - kEmptyAge); }
  static int32_t Age(int32_t j, uint16_t cell) {
    return static_cast<int32_t>((static_cast<uint32_t>(j) + kLead - (cell >> 1)) & 0x7FFF);
  }
};

// Whether the 16-bit cells reproduce the 32-bit ones for this scan.
static bool NarrowCellsApply(const RunContext& run) {
  const Options& opt = *run.opt;
  const int32_t gv_rho = run.gv_rho;
  const int32_t gv_delta = run.gv_delta;
  if (opt.gp_hitcriterion == 1) return false;  // extensions record ends past the window
  if (gv_rho < 0 || gv_rho > 8192 || gv_delta < 0 || gv_delta > 7) return false;
  if (static_cast<int64_t>(run.gv_delta_shift.size()) < 2 * int64_t{gv_delta} + 1) return false;
  int32_t lo = INT32_MAX, hi = 0;
  for (int s = 0; s < opt.gp_nb_motifs; ++s) {
    lo = std::min(lo, opt.gp_motif_span[s]);
    hi = std::max(hi, opt.gp_motif_span[s]);
  }
  return hi - lo < NarrowCells::kLead;
}

// Steps 1 and 2 of every scan: the sentinel, the index of every seed, the diagonal tables.
// The diagonal tables of a scan, for the diagonals sc.mask covers: the last positions (16-bit
// cells where they apply), the last tuples and their live bits. The probe reads 16 cells from
// its first one: the cells past the table stay empty.
static void AllocateDiagTables(Scan& sc, const RunContext& run, bool narrow_allowed = true) {
  const size_t cells = static_cast<size_t>(sc.mask) + 1;
  sc.narrow = narrow_allowed && NarrowCellsApply(run);
  if (sc.narrow) {
    sc.pos16_tab.reset(Allocate("last_tuple_pos_with_diag", "errmessage()", [&] {
      return static_cast<uint16_t*>(std::malloc((cells + 16) * sizeof(uint16_t)));
    }));
    AdviseHugePages(sc.pos16_tab.get(), (cells + 16) * sizeof(uint16_t));
    std::fill(sc.pos16_tab.get(), sc.pos16_tab.get() + cells + 16, NarrowCells::Empty(0));
  } else {
    sc.pos_tab.reset(Allocate("last_tuple_pos_with_diag", "errmessage()", [&] {
      return static_cast<int32_t*>(std::malloc((cells + 16) * sizeof(int32_t)));
    }));
    AdviseHugePages(sc.pos_tab.get(), (cells + 16) * sizeof(int32_t));
    std::memset(sc.pos_tab.get(), 0xff, (cells + 16) * sizeof(int32_t));
  }
  sc.live_tab.reset();
  if (!sc.narrow) {
    sc.live_tab.reset(Allocate("last_tuple_ptr_with_diag", "errmessage()", [&] {
      return static_cast<uint64_t*>(std::calloc(cells / 64 + 1, sizeof(uint64_t)));
    }));
  }
  sc.ptr_tab.Init(sc.live_tab.get(), sc.pos16_tab.get());
}

static void PrepareScan(Scan& sc, const ScanStrand& f, const ScanHooks& hooks,
                        const uint8_t* indexed, int32_t indexed_len, int32_t off,
                        int64_t max_diag) {
  const RunContext& run = *f.run;
  const Options& opt = *run.opt;
  ScanState& st = *f.scan;
  StrandCounters& counters = *f.counters;
  sc.f = f;
  sc.hooks = &hooks;
  sc.indexed = indexed;
  sc.indexed_len = indexed_len;
  sc.off = off;
  counters.clock_last = counters.clock.Read();
  if (!st.tl_head) {
    st.tl_head = CreateTupleList();
    st.tl_tail = st.tl_head;
  }
  st.first_offset = off;
  sc.mask = scan_internal::ComputeDiagMask(run, indexed_len, max_diag);
  BuildKeyLists(indexed, indexed_len, f, hooks, sc.lists);
  for (int s = 0; s < opt.gp_nb_motifs; ++s) scan_internal::BuildKeyOps(opt, s, sc.ops[s]);
  AllocateDiagTables(sc, run);
  st.active = {&sc.ptr_tab, sc.mask};
  ChargeTime(counters, counters.time_preproc);
}

static void FinishScan(Scan& sc) {
  // The final flush forgot every chain, and with them every entry.
  assert(sc.ptr_tab.size() == 0);
  sc.pos_tab.reset();
  sc.pos16_tab.reset();
  sc.ptr_tab.Release();
  sc.live_tab.reset();
  sc.f.scan->active = ActiveTables{};
  sc.lists.clear();
  sc.lists.shrink_to_fit();
  sc.used.clear();
  sc.used.shrink_to_fit();
  ChargeTime(*sc.f.counters, sc.f.counters->time_preproc);
}

// Ungapped X-drop extension of a hit ending at g (indexed side) and j (scanned side).
// Returns the score; [b, e) is the segment on the scanned side.
static inline int32_t ExtendHit(const RunContext& run, const uint8_t* X, int32_t LX,
                                const uint8_t* Y, int32_t LY, int32_t g, int32_t j, int32_t& b,
                                int32_t& e) {
  const int32_t xdrop = run.opt->gp_xdrop;
  const int32_t(&gv_score_matrix)[32][32] = run.gv_score_matrix;
  int32_t best_r = 0;
  e = j;
  if (j < LY && g < LX) {
    int32_t sum = 0;
    int32_t x = g, y = j;
    for (;;) {
      sum += gv_score_matrix[X[x] & 31][Y[y] & 31];
      if (sum > best_r) {
        best_r = sum;
        e = y + 1;
      } else if (sum < -(xdrop + best_r)) {
        break;
      }
      ++x;
      ++y;
      if (x >= LX || y >= LY) break;
    }
  }
  int32_t best_l = 0;
  b = j;
  if (g > 0 && j > 0) {
    int32_t sum = 0;
    int32_t x = g - 1, y = j - 1;
    for (;;) {
      sum += gv_score_matrix[X[x] & 31][Y[y] & 31];
      if (sum > best_l) {
        best_l = sum;
        b = y;
      } else if (sum < -(xdrop + best_l)) {
        break;
      }
      if (x == 0 || y == 0) break;
      --x;
      --y;
    }
  }
  return best_l + best_r;
}

// Windows whose first diagonal cells are fetched ahead of the scan position, after their
// keys and ranges (KeyWindows): the diagonal tables are far larger than the caches.
constexpr int32_t kCellAhead = 5;       // first partners read, their diagonal cells fetched
constexpr int32_t kPartnersAhead = 8;   // partners whose cells are fetched ahead in a list
constexpr int32_t kMaxVectorDelta = 7;  // 2 delta + 1 probes fit the 16 lanes
// Letters a scan must have for its hits to be gathered on other threads.
constexpr int32_t kGatherAheadMin = 4096;
// Gathered hits whose diagonal cells are fetched ahead of the hit being chained.
constexpr int32_t kGatheredAhead = 24;
// Gathered hits read ahead of those whose cells are fetched.
constexpr int32_t kGatheredLinesAhead = 128;

// Lane l of the probe window stands for diagonal diag - delta + l. The first-sequence
// distance test q - d + off >= g - rho reads q >= j - rho + (d - diag), since diag = j - g +
// off: a lane succeeds when q >= 0 and q >= j - rho + max(l - delta, 0).
struct ProbeLanes {
  int32_t extra[16];  // max(l - delta, 0) - 1
  int32_t order[16];  // lane of the k-th probe (probe order 0, -1, +1, ..., -delta, +delta)
  int32_t n = 0;
};

// Lanes (bits) of the probe window whose cell holds a hit within reach.
static inline uint32_t ProbeWindow(const int32_t* cells, const ProbeLanes& pl, int32_t t) {
#if VRIM_SIMD_SSE2
  const __m128i tv = _mm_set1_epi32(t);
  const __m128i none = _mm_set1_epi32(-1);
  uint32_t bits = 0;
  for (int v = 0; v < 4; ++v) {
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 4 * v));
    const __m128i thr =
        _mm_add_epi32(tv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pl.extra + 4 * v)));
    const __m128i ok = _mm_and_si128(_mm_cmpgt_epi32(q, thr), _mm_cmpgt_epi32(q, none));
    bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(ok))) << (4 * v);
  }
  return bits;
#else
  uint32_t bits = 0;
  for (int l = 0; l < 16; ++l) {
    const int32_t q = cells[l];
    if (q > -1 && q > t + pl.extra[l]) bits |= uint32_t{1} << l;
  }
  return bits;
#endif
}

// The same on 16-bit cells (NarrowCells): lane l succeeds when the end it holds, read back
// at j, is >= 0 and >= j - rho + max(l - delta, 0), that is when its age r is at most
// min(kLead + rho - max(l - delta, 0), j + kLead). limits holds kLead + rho - max(l - delta, 0).
static inline uint32_t ProbeWindow16(const uint16_t* cells, const int16_t* limits, int32_t j) {
  const int32_t cap =
      static_cast<int32_t>(std::min<int64_t>(int64_t{j} + NarrowCells::kLead, 32767));
#if VRIM_SIMD_SSE2
  const __m128i now =
      _mm_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(j) + NarrowCells::kLead));
  const __m128i capv = _mm_set1_epi16(static_cast<int16_t>(cap));
  const __m128i ends = _mm_set1_epi16(0x7FFF);
  const __m128i zero = _mm_setzero_si128();
  __m128i ok[2];
  for (int v = 0; v < 2; ++v) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 8 * v));
    const __m128i r = _mm_and_si128(_mm_sub_epi16(now, _mm_srli_epi16(c, 1)), ends);
    const __m128i lim =
        _mm_min_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limits + 8 * v)), capv);
    ok[v] = _mm_cmpeq_epi16(_mm_subs_epu16(r, lim), zero);
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(ok[0], ok[1])));
#else
  uint32_t bits = 0;
  for (int l = 0; l < 16; ++l) {
    if (NarrowCells::Age(j, cells[l]) <= std::min<int32_t>(limits[l], cap)) bits |= 1u << l;
  }
  return bits;
#endif
}

// Every kBlock positions: the 16-bit cells that no probe can reach any more get the empty
// end of the block starting at p_s (NarrowCells); their live bits stay.
static void SweepNarrowCells(uint16_t* cells, size_t n, int32_t p_s, int32_t keep) {
  const uint16_t empty = NarrowCells::Empty(p_s);
  size_t c = 0;
#if VRIM_SIMD_SSE2
  const __m128i now =
      _mm_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(p_s) + NarrowCells::kLead));
  const __m128i keepv = _mm_set1_epi16(static_cast<int16_t>(keep));
  const __m128i emptyv = _mm_set1_epi16(static_cast<int16_t>(empty));
  const __m128i ends = _mm_set1_epi16(0x7FFF);
  const __m128i bit = _mm_set1_epi16(NarrowCells::kLive);
  const __m128i zero = _mm_setzero_si128();
  for (; c + 8 <= n; c += 8) {
    __m128i* at = reinterpret_cast<__m128i*>(cells + c);
    const __m128i v = _mm_loadu_si128(at);
    const __m128i r = _mm_and_si128(_mm_sub_epi16(now, _mm_srli_epi16(v, 1)), ends);
    const __m128i live = _mm_cmpeq_epi16(_mm_subs_epu16(r, keepv), zero);
    const __m128i gone = _mm_or_si128(emptyv, _mm_and_si128(v, bit));
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(live, v), _mm_andnot_si128(live, gone)));
  }
#endif
  for (; c < n; ++c) {
    if (NarrowCells::Age(p_s, cells[c]) > keep)
      cells[c] = static_cast<uint16_t>(empty | (cells[c] & NarrowCells::kLive));
  }
}

// A sweep of the 16-bit cells in parts, the first on the scan's thread and the others handed
// to the threads that gather hits ahead; the scan waits for every part (doing those nobody has
// begun) before its next hit. Each cell's sweep reads and writes that cell only, so the
// parts give the cells one sweep gives them. The scan writes no cell while a sweep runs; the
// parts' claims order the scan's writes before a part and the part's before the scan goes on
// (TaskClaim). A task left over from an earlier sweep may claim a part of a later one: it
// reads that sweep's values, set before the part was opened.
class SplitSweep {
 public:
  using Submit = void (*)(std::function<void()> task, void* helpers);
  static constexpr int kParts = 4;
  // Cells a sweep must have to be shared.
  static constexpr size_t kMinCells = size_t{1} << 20;

  SplitSweep(Submit submit, void* helpers)
      : shared_(std::make_shared<Shared>()), submit_(submit), helpers_(helpers) {}
  ~SplitSweep() {
    for (int k = 1; k < kParts; ++k) {
      if (!shared_->claim[k].Cancel()) shared_->claim[k].Wait();
    }
  }
  SplitSweep(const SplitSweep&) = delete;
  SplitSweep& operator=(const SplitSweep&) = delete;

  void Run(uint16_t* cells, size_t n, int32_t p_s, int32_t keep) {
    Shared& sh = *shared_;
    sh.cells = cells;
    sh.n = n;
    sh.p_s = p_s;
    sh.keep = keep;
    std::shared_ptr<Shared> shared = shared_;
    for (int k = 1; k < kParts; ++k) {
      sh.claim[k].Reopen();
      submit_([shared, k] { RunPart(*shared, k); }, helpers_);
    }
    Sweep(sh, 0);
    for (int k = 1; k < kParts; ++k) {
      RunPart(sh, k);
      sh.claim[k].Wait();
    }
  }

 private:
  struct Shared {
    uint16_t* cells = nullptr;
    size_t n = 0;
    int32_t p_s = 0;
    int32_t keep = 0;
    TaskClaim claim[kParts];
  };
  static void Sweep(const Shared& sh, int k) {
    // Parts of whole 64-byte lines.
    const size_t per = (sh.n / kParts + 31) & ~size_t{31};
    const size_t lo = std::min(sh.n, per * static_cast<size_t>(k));
    const size_t hi = k == kParts - 1 ? sh.n : std::min(sh.n, lo + per);
    SweepNarrowCells(sh.cells + lo, hi - lo, sh.p_s, sh.keep);
  }
  static void RunPart(Shared& sh, int k) {
    if (!sh.claim[k].Claim()) return;
    Sweep(sh, k);
    sh.claim[k].Finish();
  }
  std::shared_ptr<Shared> shared_;
  Submit submit_;
  void* helpers_;
};

// The diagonal tables of one scan as seen from its hot loop: the recorded ends (32-bit, or
// 16-bit NarrowCells when N) and the tuple references with their live bits (in the 16-bit
// cells themselves, else in a bit table of their own).
template <bool N>
struct DiagCells {
  int32_t* pos;
  uint16_t* pos16;
  LiveTuples* ptr;
  uint64_t* live;
  int32_t rho;

  // End recorded in a cell as seen from a hit ending at j (-1: none within reach).
  __attribute__((always_inline)) int32_t load(int32_t c, int32_t j) const {
    if constexpr (N) {
      const int32_t r = NarrowCells::Age(j, pos16[c]);
      return r <= NarrowCells::kLead + rho ? (j - r) + NarrowCells::kLead : -1;
    } else {
      (void)j;
      return pos[c];
    }
  }
  // The cell records end v; its tuple stays.
  __attribute__((always_inline)) void store(int32_t c, int32_t v) const {
    if constexpr (N) {
      pos16[c] = static_cast<uint16_t>(NarrowCells::Cell(v) | (pos16[c] & NarrowCells::kLive));
    } else {
      pos[c] = v;
    }
  }
  // The cell records end v and names no tuple.
  __attribute__((always_inline)) void store_alone(int32_t c, int32_t v) const {
    if constexpr (N) {
      pos16[c] = NarrowCells::Cell(v);
    } else {
      live[c >> 6] &= ~(uint64_t{1} << (c & 63));
      pos[c] = v;
    }
  }
  // The cell records end v and names tuple t.
  __attribute__((always_inline)) void store_tuple(int32_t c, int32_t v, Tuple* t) const {
    ptr->Set(c, t);
    if constexpr (N) {
      pos16[c] = static_cast<uint16_t>(NarrowCells::Cell(v) | NarrowCells::kLive);
    } else {
      live[c >> 6] |= uint64_t{1} << (c & 63);
      pos[c] = v;
    }
  }
  __attribute__((always_inline)) void fetch_window(int32_t first) const {
    if constexpr (N) {
      __builtin_prefetch(pos16 + first);
      __builtin_prefetch(pos16 + first + 15);
    } else {
      __builtin_prefetch(pos + first);
      __builtin_prefetch(pos + first + 15);
    }
  }
  __attribute__((always_inline)) Tuple* get_ptr(int32_t c) const {
    bool named;
    if constexpr (N) {
      named = pos16[c] & NarrowCells::kLive;
    } else {
      named = (live[c >> 6] >> (c & 63)) & 1;
    }
    return named ? ptr->Get(c) : nullptr;
  }
  // The cell names tuple t from now on; its end stays.
  __attribute__((always_inline)) void set_ptr(int32_t c, Tuple* t) const {
    ptr->Set(c, t);
    if constexpr (N) {
      pos16[c] |= NarrowCells::kLive;
    } else {
      live[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }
};

// Look-ahead of the scan: the keys and key ranges of the windows ahead (KeyWindows), and a
// third stage: the first partners of a window read and their diagonal cells fetched
// kCellAhead windows ahead of the scan position.
struct LookAhead {
  using Ahead = KeyWindows::Window;
  const int32_t* kf[kMaxSeeds];
  const int32_t* lc[kMaxSeeds];
  int32_t lsize[kMaxSeeds];
  int32_t spans[kMaxSeeds];
  KeyWindows keys;
  int32_t LY;
  int32_t nseeds;
  int32_t off;
  int32_t delta;
  int32_t mask;

  LookAhead(const Scan& sc, const uint8_t* Y, int32_t LY_, const RunContext& run)
      : keys(Y, LY_, 0, LY_, run.code_nokey, run.gv_seed_layout, run.opt->gp_nb_motifs, sc.ops, kf,
             lc),
        LY(LY_),
        nseeds(run.opt->gp_nb_motifs),
        off(sc.off),
        delta(run.gv_delta),
        mask(sc.mask) {
    for (int32_t s = 0; s < nseeds; ++s) {
      kf[s] = sc.f.keys->keycode_first[s].data();
      lc[s] = sc.lists[static_cast<size_t>(s)].data();
      lsize[s] = static_cast<int32_t>(sc.lists[static_cast<size_t>(s)].size());
      spans[s] = sc.ops[s].span;
    }
  }
  const Ahead& at(int32_t p) const { return keys.at(p); }

  template <bool N>
  __attribute__((always_inline)) void fetch_cells(int32_t t, const DiagCells<N>& cells) const {
    if (t >= LY) return;
    const Ahead& a = keys.at(t);
    for (int32_t s = 0; s < nseeds; ++s) {
      const int32_t b = a.begin[s];
      if (b < 0) continue;
      const int32_t j = t + spans[s];
      const int32_t* const list = lc[s];
      const int32_t stop = std::min(b + kPartnersAhead, lsize[s]);
      for (int32_t i = b; i < stop && i != a.end[s]; ++i) {
        const int32_t g = list[i];
        if (g < 0) break;
        cells.fetch_window((j - g + off - delta) & mask);
      }
    }
  }
  // The first windows, before the scan position reaches them.
  template <bool N>
  void prime(const DiagCells<N>& cells) {
    keys.prime();
    for (int32_t t = 0; t < kCellAhead; ++t) fetch_cells(t, cells);
  }
  // The stages of the windows ahead of scan position p.
  template <bool N>
  __attribute__((always_inline)) void advance(int32_t p, const DiagCells<N>& cells) {
    keys.advance(p);
    fetch_cells(p + kCellAhead, cells);
  }
};

// Neighbour probe: the diagonal itself, then diag -1, +1, ..., clamped into [lo, hi], for a
// recorded end within rho. When diag itself lies in [lo, hi], a clamped probe repeats a
// probe made before it and fails as that one did, so only the probes inside [lo, hi] count.
struct NeighbourProbe {
  const int32_t* shift;
  int32_t nprobe;
  int32_t delta;
  int32_t rho;
  int32_t mask;
  int32_t off;
  // The probe window is used when every probe is one of its lanes.
  bool vector_probe;
  ProbeLanes pl;
  int16_t limits16[16] = {};

  NeighbourProbe(const RunContext& run, int32_t mask_, int32_t off_)
      : shift(run.gv_delta_shift.data()),
        nprobe(static_cast<int32_t>(
            std::min<int64_t>(std::max<int64_t>(2 * int64_t{run.gv_delta} + 1, 0),
                              static_cast<int64_t>(run.gv_delta_shift.size())))),
        delta(run.gv_delta),
        rho(run.gv_rho),
        mask(mask_),
        off(off_) {
    vector_probe = delta >= 0 && delta <= kMaxVectorDelta && nprobe == 2 * delta + 1;
    if (vector_probe) {
      for (int32_t l = 0; l < 16; ++l) {
        pl.extra[l] = std::max(l - delta, 0) - 1;
        limits16[l] = static_cast<int16_t>(NarrowCells::kLead + rho - std::max(l - delta, 0));
      }
      pl.n = nprobe;
      for (int32_t k = 0; k < nprobe; ++k) pl.order[k] = shift[k] + delta;
    }
  }

  // The cell c of the first probe that succeeds for a hit of partner g ending at j on
  // diagonal diag, with its diagonal d and recorded end q; c = -1 when none does.
  template <bool N>
  __attribute__((always_inline)) void find(const DiagCells<N>& cells, int32_t diag, int32_t lo,
                                           int32_t hi, int32_t j, int32_t g, int32_t& c, int32_t& d,
                                           int32_t& q) const {
    c = -1;
    d = 0;
    q = 0;
    const int32_t base = diag - delta;
    if (vector_probe && diag >= lo && diag <= hi && (base & mask) <= mask - 2 * delta) {
      const int32_t cb = base & mask;
      uint32_t bits;
      if constexpr (N) {
        bits = ProbeWindow16(cells.pos16 + cb, limits16, j);
      } else {
        bits = ProbeWindow(cells.pos + cb, pl, j - rho);
      }
      const int32_t klo = std::max(-delta, lo - diag);
      const int32_t khi = std::min(delta, hi - diag);
      bits &= ((uint32_t{2} << (khi - klo)) - 1) << (klo + delta);
      if (bits) {
        for (int32_t k = 0;; ++k) {
          const int32_t l = pl.order[k];
          if ((bits >> l) & 1) {
            c = cb + l;
            d = base + l;
            q = cells.load(c, j);
            break;
          }
        }
      }
      return;
    }
    for (int32_t k = 0; k < nprobe; ++k) {
      int32_t dd = diag + shift[k];
      if (k > 0) dd = dd < lo ? lo : (dd > hi ? hi : dd);
      const int32_t cc = dd & mask;
      const int32_t qq = cells.load(cc, j);
      if (qq >= 0 && qq >= j - rho && qq - dd + off >= g - rho) {
        c = cc;
        d = dd;
        q = qq;
        return;
      }
    }
  }
};

// Record/chain step: what a hit does to the diagonal tables and the run list.
template <Mode M, bool N>
struct ChainStep {
  const DiagCells<N>& cells;
  Scan& sc;
  ScanState& st;
  StrandCounters& counters;
  const ScoreThresholds& limits;
  const RunContext& run;
  int32_t mask;
  int32_t rho;
  int32_t span_min;
  int32_t criterion;

  // Multi-chunk scan: the cells written while the current chunk is scanned.
  __attribute__((always_inline)) void record(int32_t v) const {
    if constexpr (M == Mode::kChunks) {
      if (sc.nused < kUsedMax) sc.used[static_cast<size_t>(sc.nused++)] = v;
    } else {
      (void)v;
    }
  }
  __attribute__((always_inline)) void new_chain(Tuple* t) const {
    TupleList* tl = CreateTupleList("_tl_tmp", "CreateTupleList()");
    tl->tuples = t;
    st.tl_tail->next = tl;
    st.tl_tail = tl;
    ++counters.nb_chains_built;
  }

  // A hit of width w ending at j on diagonal diag whose probe found cell c (diagonal d,
  // recorded end q): the recorded lone hit becomes a chain if it was not one, and the hit
  // grows the chain's tuple on diag or adds one to it.
  __attribute__((always_inline)) void extend(int32_t c, int32_t d, int32_t q, int32_t diag,
                                             int32_t j, int32_t w) const {
    Tuple* t = cells.get_ptr(c);
    if (!t) {
      t = CreateTuple();
      t->end_R = q;
      t->diag = d;
      t->size = span_min;
      new_chain(t);
      cells.set_ptr(c, t);
    }
    Tuple* last = t;
    Tuple* u = nullptr;
    for (Tuple* v = t; v; v = v->next) {
      last = v;
      if (v->diag == diag && j - v->end_R <= w + 1) {
        u = v;
        break;
      }
    }
    const int32_t cd = diag & mask;
    if (u) {
      const int32_t grow = j - u->end_R;
      if (grow >= 0) {
        u->size += grow;
        u->end_R = j;
        cells.store(cd, j);
        record(cd);
      }
    } else {
      Tuple* n = CreateTuple();
      n->end_R = j;
      n->diag = diag;
      n->size = w;
      last->next = n;
      cells.store_tuple(cd, j, n);
      record(cd);
    }
  }

  // A hit of partner g ending at j (scan position p) that no neighbour continues: with the
  // one-hit criterion it is extended and may start a chain, else its end is recorded.
  __attribute__((always_inline)) void lone(const uint8_t* X, int32_t LX, const uint8_t* Y,
                                           int32_t LY, int32_t diag, int32_t g, int32_t j,
                                           int32_t p) const {
    const int32_t c = diag & mask;
    const int32_t recent = (M == Mode::kChunks) ? j - rho : p - rho;
    bool only_record = N || criterion != 1 || (cells.load(c, j) >= 0 && cells.load(c, j) >= recent);
    if (!only_record) {
      int32_t b, e;
      const int32_t score = ExtendHit(run, X, LX, Y, LY, g, j, b, e);
      ++counters.nb_single_hit_tests;
      if (score > limits.ungapped_threshold) {
        ++counters.nb_single_hit_exts;
        Tuple* t = CreateTuple();
        t->end_R = e;
        t->diag = diag;
        t->size = e - b;
        new_chain(t);
        cells.store_tuple(c, e, t);
        record(diag);
      } else {
        only_record = true;
      }
    }
    if (only_record) {
      cells.store_alone(c, j);
      record(c);
    }
  }
};

// The tables and steps one scan applies to each hit, in every loop that feeds it hits: the
// neighbour probe clamped into [lo, hi], then the chain step (the hit continues a neighbour
// or is recorded alone).
template <Mode M, bool N>
struct HitSteps {
  const DiagCells<N> cells;
  const ChainStep<M, N> step;
  const size_t ncells;  // the probe reads 16 cells from its first one
  SplitSweep* const split;

  explicit HitSteps(Scan& sc)
      : cells{sc.pos_tab.get(), sc.pos16_tab.get(), &sc.ptr_tab, sc.live_tab.get(),
              sc.f.run->gv_rho},
        step{cells,
             sc,
             *sc.f.scan,
             *sc.f.counters,
             *sc.f.limits,
             *sc.f.run,
             sc.mask,
             sc.f.run->gv_rho,
             sc.f.run->opt->gp_motif_span_min,
             sc.f.run->opt->gp_hitcriterion},
        ncells(static_cast<size_t>(sc.mask) + 1 + 16),
        split(sc.split) {}

  // Before the hits of position p: every kBlock positions, the 16-bit cells that no probe
  // can reach any more are swept (NarrowCells).
  __attribute__((always_inline)) void SweepBefore(int32_t p) const {
    if constexpr (N) {
      if (p > 0 && (p & (NarrowCells::kBlock - 1)) == 0) {
        if (split)
          split->Run(cells.pos16, ncells, p, NarrowCells::kLead + cells.rho);
        else
          SweepNarrowCells(cells.pos16, ncells, p, NarrowCells::kLead + cells.rho);
      }
    }
  }

  // The hit of partner g ending at j (seed width w, scan position p) on diagonal diag.
  __attribute__((always_inline)) void Hit(const NeighbourProbe& probe, const uint8_t* X, int32_t LX,
                                          const uint8_t* Y, int32_t LY, int32_t diag, int32_t lo,
                                          int32_t hi, int32_t j, int32_t g, int32_t w,
                                          int32_t p) const {
    int32_t c, d, q;
    probe.find(cells, diag, lo, hi, j, g, c, d, q);
    if (c >= 0)
      step.extend(c, d, q, diag, j, w);
    else
      step.lone(X, LX, Y, LY, diag, g, j, p);
  }
};

}  // namespace vrim::scan_internal
