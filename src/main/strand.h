// The working record of one strand, reused for every chunk of the run: one part per stage,
// and the views each stage's routines take.
#pragma once
#include <cstdint>
#include <memory>

#include "assembly/assembly_state.h"
#include "base/strand_counters.h"
#include "main/progress.h"
#include "output/align_core.h"
#include "post/extend.h"
#include "post/filter.h"
#include "post/group.h"
#include "search/scan.h"
#include "search/scan_state.h"
#include "seed/key_tables.h"
#include "sequence/run_context.h"

namespace vrim {

// What carries from one chunk to the next, and what PrepareStrand (driver.cpp) sets anew
// for each chunk:
//   run-wide (carried):   limits.TUcount (the -O rule counts the strand's alignments over
//                         the whole run), counters (run totals), the key tables' storage,
//                         the work buffers of assembly, grouping, extension, filter and
//                         statistics (storage only: no result depends on what they held).
//   per chunk (set anew): limits' two thresholds, the MA list, scan's chunk, strand, first
//                         letters, scan position and chunk indexes, progress' chunk and dots.
//   per chunk (emptied by the search itself): the run list of chains, the diagonal tables.
struct Strand {
  explicit Strand(const RunContext& r) : run(&r), align(r) {}
  ~Strand();
  Strand(const Strand&) = delete;
  Strand& operator=(const Strand&) = delete;

  const RunContext* run;
  KeyTables keys;           // seed: the key tables of the index (rebuilt per chunk)
  ScanState scan;           // search: the chunk, the scan position, the run list of chains
  ScoreThresholds limits;   // search: the chunk's thresholds, the run's -O counts
  AssemblyState assembly;   // assembly: work buffers, and the chunk's MA list
  GroupState group;         // post: grouping (work state of one call)
  ExtendState extend;       // post: the extensions past the chains (work buffers)
  TrinucTables tri;         // post: the filter's trinucleotide tables (work tables)
  AlignCore align;          // output: the aligner of the per-MA statistics (work tables)
  StrandCounters counters;  // run totals and processor times
  StrandProgress progress;  // the chunk's dots
  ScanStrand ForScan() { return {run, &keys, &scan, &limits, &counters}; }
  AssemblyStrand ForAssembly() { return {run, &scan, &limits, &assembly, &counters}; }
  GroupStrand ForGroup() { return {run, &assembly, &group, &counters}; }
  FilterStrand ForFilter() { return {run, &assembly, &limits, &tri}; }
  ExtendStrand ForExtend() { return {run, &assembly, &extend}; }
};

// A record with its tables allocated and its lists empty.
std::unique_ptr<Strand> MakeStrand(const RunContext& run);

}  // namespace vrim
