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

struct Strand {
  explicit Strand(const RunContext& r) : run(&r), align(r) {}
  ~Strand();
  Strand(const Strand&) = delete;
  Strand& operator=(const Strand&) = delete;

  const RunContext* run;
  KeyTables keys;          // seed: the key tables of the index
  ScanState scan;          // search: the chunk, the scan position, the run list of chains
  ScoreThresholds limits;  // search: the thresholds and the -O rule's counts
  AssemblyState assembly;  // assembly: work buffers and the strand's MA list
  GroupState group;        // post: grouping
  ExtendState extend;      // post: the extensions past the chains
  TrinucTables tri;        // post: the filter's trinucleotide tables
  AlignCore align;         // output: the aligner of the per-MA statistics
  StrandCounters counters;
  StrandProgress progress;

  ScanStrand ForScan() { return {run, &keys, &scan, &limits, &counters}; }
  AssemblyStrand ForAssembly() { return {run, &scan, &limits, &assembly, &counters}; }
  GroupStrand ForGroup() { return {run, &assembly, &group, &counters}; }
  FilterStrand ForFilter() { return {run, &assembly, &limits, &tri}; }
  ExtendStrand ForExtend() { return {run, &assembly, &extend}; }
};

// A record with its tables allocated and its lists empty.
std::unique_ptr<Strand> MakeStrand(const RunContext& run);

}  // namespace vrim
