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

using scan_internal::KeyWindows;
using scan_internal::SeedKeyOps;

enum class Mode { kSelf, kReverse, kChunks };

constexpr int32_t kUsedMax = 16384;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Everything one scan call holds: the index, the diagonal tables and the letters.
struct Scan {
  ScanStrand f;
  const ScanHooks* hooks = nullptr;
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
bool NarrowCellsApply(const RunContext& run) {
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
void AllocateDiagTables(Scan& sc, const RunContext& run) {
  const size_t cells = static_cast<size_t>(sc.mask) + 1;
  sc.narrow = NarrowCellsApply(run);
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

void PrepareScan(Scan& sc, const ScanStrand& f, const ScanHooks& hooks, const uint8_t* indexed,
                 int32_t indexed_len, int32_t off, int64_t max_diag) {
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

void FinishScan(Scan& sc) {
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
inline int32_t ExtendHit(const RunContext& run, const uint8_t* X, int32_t LX, const uint8_t* Y,
                         int32_t LY, int32_t g, int32_t j, int32_t& b, int32_t& e) {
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
constexpr int32_t kGatherAheadMin = 8 * scan_internal::kAheadBlock;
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
inline uint32_t ProbeWindow(const int32_t* cells, const ProbeLanes& pl, int32_t t) {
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
inline uint32_t ProbeWindow16(const uint16_t* cells, const int16_t* limits, int32_t j) {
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
void SweepNarrowCells(uint16_t* cells, size_t n, int32_t p_s, int32_t keep) {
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
        ncells(static_cast<size_t>(sc.mask) + 1 + 16) {}

  // Before the hits of position p: every kBlock positions, the 16-bit cells that no probe
  // can reach any more are swept (NarrowCells).
  __attribute__((always_inline)) void SweepBefore(int32_t p) const {
    if constexpr (N) {
      if (p > 0 && (p & (NarrowCells::kBlock - 1)) == 0)
        SweepNarrowCells(cells.pos16, ncells, p, NarrowCells::kLead + cells.rho);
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
  const HitSteps<M, N> steps(sc);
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
  scan_internal::HitsAhead ahead(src, sc.hooks->run_ahead, sc.hooks->helpers);
  int64_t nb_hits = 0;
  for (int32_t b = 0; b < LY; b += scan_internal::kAheadBlock) {
    const scan_internal::HitBlock& block = ahead.Take(b);
    counters.time_hits += block.ticks;
    const int32_t* const diags = block.diag.data();
    const int32_t nd = static_cast<int32_t>(block.diag.size());
    const int32_t* first = block.first.data();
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
          ++nb_hits;
          steps.Hit(probe, X, LX, Y, LY, diag, lo, hi, j, j + off - diag, w, p);
        }
      }
      if ((p & 0x7FFF) == 0) Checkpoint(sc, Y, LY, p, 0, progress_base, progress_total, nb_hits);
    }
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

// ScanLetters of the multi-chunk scan with the hits given in scan order instead of looked
// up in the chunk's own index: the same steps per hit, sweeps and checkpoints.
template <bool N>
void ReplayHits(Scan& sc, const NeighbourProbe& probe, StrandCounters& timer, const uint8_t* Y,
                int32_t LY, int64_t progress_base, int64_t progress_total, const PairHit* hits,
                size_t nhits) {
  const ScanStrand& f = sc.f;
  const RunContext& run = *f.run;
  const Options& opt = *run.opt;
  const uint8_t* const X = sc.indexed;
  const int32_t LX = sc.indexed_len;
  const int32_t off = sc.off;
  const int32_t mask = sc.mask;
  const HitSteps<Mode::kChunks, N> steps(sc);
  const DiagCells<N>& cells = steps.cells;
  int32_t span[kMaxSeeds];
  for (int32_t s = 0; s < opt.gp_nb_motifs; ++s) span[s] = sc.ops[s].span;
  int64_t nb_hits = 0;
  size_t h = 0;
  // The diagonal cells of a later hit are fetched ahead: the hits of a pair fall on
  // diagonals in no order.
  constexpr size_t kCellsAhead = 8;
  auto handle_until = [&](int64_t end) __attribute__((always_inline)) {
    const uint64_t stop = end > (INT64_MAX >> PairHit::kSeedBits)
                              ? UINT64_MAX
                              : static_cast<uint64_t>(end) << PairHit::kSeedBits;
    for (; h < nhits && hits[h].ps < stop; ++h) {
      if (h + kCellsAhead < nhits) {
        const PairHit& later = hits[h + kCellsAhead];
        cells.fetch_window((later.p() + span[later.s()] - later.g + off - probe.delta) & mask);
      }
      const PairHit& hit = hits[h];
      const int32_t p = hit.p();
      const int32_t g = hit.g;
      const int32_t w = span[hit.s()];
      const int32_t j = p + w;
      ++nb_hits;
      steps.Hit(probe, X, LX, Y, LY, j - g + off, j, p + off, j, g, w, p);
    }
  };
  // As in the scan: the 16-bit cells are swept before the hits of every kBlock-th position,
  // the checkpoint comes after those of every 32768th.
  constexpr int32_t kStep = N ? NarrowCells::kBlock : 0x8000;
  static_assert(0x8000 % kStep == 0);
  for (int32_t p = 0; p < LY; p += kStep) {
    handle_until(p);
    steps.SweepBefore(p);
    if ((p & 0x7FFF) != 0) continue;
    handle_until(int64_t{p} + 1);
    PairCheckpoint(sc, timer, Y, LY, p, 0, progress_base, progress_total, nb_hits);
  }
  handle_until(INT64_MAX);
  PairCheckpoint(sc, timer, Y, LY, LY, 1, progress_base, progress_total, nb_hits);
}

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
  int64_t longest = 0;
  for (int32_t c = 0; c < nbchunks; ++c) longest = std::max<int64_t>(longest, chunksize[c]);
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
};

PairScanner::PairScanner(const RunContext& run, int64_t longest_first, int64_t longest_second,
                         StrandCounters& timer)
    : t_(std::make_unique<Tables>()) {
  const Options& opt = *run.opt;
  Scan& sc = t_->sc;
  t_->timer = &timer;
  t_->longest_second = longest_second;
  sc.mask = scan_internal::ComputeDiagMask(run, longest_first, longest_first + longest_second);
  for (int s = 0; s < opt.gp_nb_motifs; ++s) scan_internal::BuildKeyOps(opt, s, sc.ops[s]);
  AllocateDiagTables(sc, run);
  Allocate("last_chunk_diag_used", "\"Assemble\"()", [&] { sc.used.assign(kUsedMax, 0); });
  sc.nused = 0;
}

PairScanner::~PairScanner() = default;

void PairScanner::ScanPair(const ScanStrand& f, const ScanHooks& hooks, const uint8_t* X,
                           int32_t LX, const uint8_t* Y, int32_t LY, int64_t progress_base,
                           int64_t progress_total, const PairHit* hits, size_t nhits) {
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
  if (sc.narrow)
    ReplayHits<true>(sc, *t_->probe, *t_->timer, Y, LY, progress_base, progress_total, hits, nhits);
  else
    ReplayHits<false>(sc, *t_->probe, *t_->timer, Y, LY, progress_base, progress_total, hits,
                      nhits);
  t_->swept = sc.narrow && LY > NarrowCells::kBlock;
  assert(sc.ptr_tab.size() == 0);
  st.active = ActiveTables{};
  sc.f.scan = nullptr;
}

}  // namespace vrim
