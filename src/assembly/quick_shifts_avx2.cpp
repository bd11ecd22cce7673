// The shifts 1..2 delta of a cheap extension on 16-bit lanes, one lane per shift (AVX2; where
// base/simd.h leaves VRIM_SIMD_AVX2 at 0, the serial loop runs every shift).
//
// After shift 0, every other shift s starts from the same letter (the best one of shift 0)
// with the score best + open + |s| ext, and the serial loop runs them one after the other,
// each until its score falls below -X. A shift changes the outcome only if its run finds a
// score above the best or reaches the end of the room; until the first such shift in the
// serial order the state stays that of shift 0, so all the shifts can be run side by side
// from that state: the lanes read the same letter of the first sequence against 16
// consecutive letters of the second. The serial loop then resumes at the first shift that
// tells, or is skipped when none does. Lane scores stay within [-X - 128, best], far inside
// 16 bits under the limits checked below.
#include <cstdlib>

#include "assembly/avx2_lookup.h"
#include "assembly/byte_scores.h"
#include "assembly/quick_shifts.h"
#include "base/simd.h"

namespace vrim {

#if VRIM_SIMD_AVX2

namespace {

constexpr int32_t kLanes = 16;

// Where shift s lives and what a step reads, for each direction. The end extension pairs
// first[a1 + k] with second[a2 + s + k]; its window of 16 letters starts at a2 + k - delta,
// so lane j is shift j - delta. The begin extension pairs first[a1 - k] with
// second[a2 - s - k]; its window ends at a2 - k + delta, so lane j is shift 15 - delta - j.
template <int kDir>
struct Geometry {
  static int32_t Lane(int32_t gv_delta, int32_t s) {
    return kDir > 0 ? s + gv_delta : kLanes - 1 - gv_delta - s;
  }
  static const uint8_t* Window(const QuickShiftJob& job, int32_t gv_delta, int32_t k) {
    return job.second + (kDir > 0 ? job.a2 + k - gv_delta : job.a2 - k + gv_delta - (kLanes - 1));
  }
  static uint8_t First(const QuickShiftJob& job, int32_t k) { return job.first[job.a1 + kDir * k]; }
  // First letter of a run, and the last k whose window lies inside the room.
  static int32_t Start(const QuickShiftJob& job) { return kDir > 0 ? job.k_best : job.k_best + 1; }
  static int32_t LastWindow(const QuickShiftJob& job, int32_t gv_delta) {
    return kDir > 0 ? job.room2 + gv_delta - kLanes : job.room2 + gv_delta - (kLanes - 1);
  }
};

// Runs the lanes; returns the lane mask (two bits a lane) of the shifts that tell, or -1
// when a window would leave the room; *nucleotides_only tells whether every letter read was
// below 4.
template <int kDir, bool kWide>
VRIM_AVX2 int64_t TellingLanes(const RunContext& run, const QuickShiftJob& job,
                               const ByteScores& bs, bool* nucleotides_only) {
  using G = Geometry<kDir>;
  const int32_t gv_delta = run.gv_delta;
  const int32_t gp_gap_open = run.opt->gp_gap_open;
  const int32_t gp_gap_extend = run.opt->gp_gap_extend;
  // Lane j holds shift s = j - delta (end) or 15 - delta - j (begin), which starts from
  // best + open + |s| ext; the lanes of shifts 0, beyond delta and the self shift stay idle.
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i shift =
      kDir > 0
          ? _mm256_sub_epi16(lane, _mm256_set1_epi16(static_cast<int16_t>(gv_delta)))
          : _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(kLanes - 1 - gv_delta)), lane);
  const __m256i size = _mm256_abs_epi16(shift);
  __m256i score = _mm256_add_epi16(
      _mm256_set1_epi16(static_cast<int16_t>(job.best + gp_gap_open)),
      _mm256_mullo_epi16(size, _mm256_set1_epi16(static_cast<int16_t>(gp_gap_extend))));
  const int16_t self = static_cast<int16_t>(
      job.self_shift >= -gv_delta && job.self_shift <= gv_delta ? job.self_shift : 0);
  const __m256i idle =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(shift, _mm256_setzero_si256()),
                                      _mm256_cmpeq_epi16(shift, _mm256_set1_epi16(self))),
                      _mm256_cmpgt_epi16(size, _mm256_set1_epi16(static_cast<int16_t>(gv_delta))));
  __m256i alive = _mm256_andnot_si256(idle, _mm256_set1_epi16(-1));
  const __m256i floor = _mm256_set1_epi16(static_cast<int16_t>(-job.X));
  const __m256i best = _mm256_set1_epi16(static_cast<int16_t>(job.best));
  __m256i telling = _mm256_setzero_si256();
  __m128i seen = _mm_setzero_si128();
  const int32_t last_window = G::LastWindow(job, gv_delta);
  for (int32_t k = G::Start(job);; ++k) {
    if (k == job.L) {  // the runs still going reach the end of the room
      telling = _mm256_or_si256(telling, alive);
      break;
    }
    if (k > last_window) return -1;
    const __m128i letters =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(G::Window(job, gv_delta, k)));
    const uint8_t l1 = G::First(job, k);
    seen = _mm_or_si128(seen, _mm_or_si128(letters, _mm_set1_epi8(static_cast<char>(l1))));
    score = _mm256_adds_epi16(score, _mm256_cvtepi8_epi16(Lookup<kWide>(bs.by_first[l1], letters)));
    // A run goes on while its score stays within [-X, best] (-X <= 0 <= best): below, it
    // ends; above, it tells and ends. Only the last step's and waits for the lanes alive.
    const __m256i better = _mm256_cmpgt_epi16(score, best);
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(floor, score), better);
    telling = _mm256_or_si256(telling, _mm256_and_si256(better, alive));
    alive = _mm256_andnot_si256(out, alive);
    if (_mm256_testz_si256(alive, alive)) break;
  }
  *nucleotides_only = _mm_testz_si128(seen, _mm_set1_epi8(static_cast<char>(0xfc)));
  return static_cast<uint32_t>(_mm256_movemask_epi8(telling));
}

template <int kDir>
int32_t FirstTellingShift(const RunContext& run, const QuickShiftJob& job, AssemblyState* f) {
  const int32_t gv_delta = run.gv_delta;
  const int32_t gp_gap_open = run.opt->gp_gap_open;
  const int32_t gp_gap_extend = run.opt->gp_gap_extend;
  // The lanes take -X <= best (a best that starts at 0 and only grows, as assembly's do).
  if (!CpuHasAvx2() || gv_delta > 7 || job.X < 0 || job.X > 16000 || std::abs(job.best) > 16000 ||
      job.best < -job.X || std::abs(gp_gap_open) + gv_delta * std::abs(gp_gap_extend) > 8000)
    return -1;
  if (kDir > 0 && static_cast<int64_t>(job.a2) + job.k_best - gv_delta < 0) return -1;
  const ByteScores* bs = ByteScoresFor(run.gv_score_matrix, 4, f->byte_scores);
  bool nucleotides = false;
  int64_t lanes = bs ? TellingLanes<kDir, false>(run, job, *bs, &nucleotides) : 0;
  if (!bs || !nucleotides) {  // letters beyond the nucleotides: the whole table
    bs = ByteScoresFor(run.gv_score_matrix, 32, f->byte_scores);
    if (!bs) return -1;
    lanes = TellingLanes<kDir, true>(run, job, *bs, &nucleotides);
  }
  if (lanes < 0) return -1;
  if (lanes == 0) return 2 * gv_delta + 1;  // nearly always: no shift tells
  for (int32_t i = 1; i <= 2 * gv_delta; ++i) {
    if ((lanes >> (2 * Geometry<kDir>::Lane(gv_delta, ShiftOf(i)))) & 1) return i;
  }
  return 2 * gv_delta + 1;
}

}  // namespace

int32_t FirstTellingShiftEnd(const RunContext& run, const QuickShiftJob& job, AssemblyState* f) {
  return FirstTellingShift<1>(run, job, f);
}
int32_t FirstTellingShiftBegin(const RunContext& run, const QuickShiftJob& job, AssemblyState* f) {
  return FirstTellingShift<-1>(run, job, f);
}

#else  // no AVX2 kernels in this build: the serial loop runs every shift

int32_t FirstTellingShiftEnd(const RunContext&, const QuickShiftJob&, AssemblyState*) {
  return -1;
}
int32_t FirstTellingShiftBegin(const RunContext&, const QuickShiftJob&, AssemblyState*) {
  return -1;
}

#endif  // VRIM_SIMD_AVX2

}  // namespace vrim
