// Work counters and processor times of one strand; the end-of-run report sums the strands.
#pragma once
#include <cstdint>

#include "base/clock.h"

namespace vrim {

struct StrandCounters {
  ProcessorClock clock;
  // Processor-clock ticks; 64-bit so that long runs do not wrap.
  int64_t clock_last = 0;
  int64_t time_preproc = 0;
  int64_t time_hits = 0;
  int64_t time_align = 0;
  int64_t time_postproc = 0;
  // Work counters, run totals; 64-bit so that genome-size runs do not wrap.
  int64_t nb_keys_removed = 0;
  int64_t nb_single_hit = 0;
  int64_t nb_single_hit_tests = 0;
  int64_t nb_single_hit_exts = 0;
  int64_t nb_chains_built = 0;
  int64_t nb_align_detected = 0;
  int64_t nb_grouping_tests = 0;
  int64_t nb_align_postpros = 0;
  int64_t nb_align_linked = 0;
};

// Charges the ticks since the last charge to counter.
inline void ChargeTime(StrandCounters& c, int64_t& counter) {
  const int64_t now = c.clock.Read();
  counter += now - c.clock_last;
  c.clock_last = now;
}

// Adds the work counters of from to those of to (the times stay apart: each thread charges
// its own).
inline void AddWorkCounters(StrandCounters& to, const StrandCounters& from) {
  to.nb_keys_removed += from.nb_keys_removed;
  to.nb_single_hit += from.nb_single_hit;
  to.nb_single_hit_tests += from.nb_single_hit_tests;
  to.nb_single_hit_exts += from.nb_single_hit_exts;
  to.nb_chains_built += from.nb_chains_built;
  to.nb_align_detected += from.nb_align_detected;
  to.nb_grouping_tests += from.nb_grouping_tests;
  to.nb_align_postpros += from.nb_align_postpros;
  to.nb_align_linked += from.nb_align_linked;
}

// Adds the processor times and the work counters of from to those of to.
inline void AddCounters(StrandCounters& to, const StrandCounters& from) {
  to.time_preproc += from.time_preproc;
  to.time_hits += from.time_hits;
  to.time_align += from.time_align;
  to.time_postproc += from.time_postproc;
  AddWorkCounters(to, from);
}

}  // namespace vrim
