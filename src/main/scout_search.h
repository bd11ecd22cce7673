// The two-phase search (--scout): a first search with the scout's seeds finds the homologous
// regions of a strand; the search with -p's seeds then indexes and scans only the boxes
// around them, so that the random seed hits of the rest of the sequences (most of the work
// of the search of close genomes) are never met, while the chains and ends inside the boxes
// are those of the ordinary search.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/options.h"
#include "main/strand.h"
#include "sequence/run_context.h"

namespace vrim {

struct DriverContext;
struct MA;

// The scout's options (the run's, with the scout's seeds), run context (the run's, with the
// seed layouts of those seeds) and working records, one per strand, kept from one first-file
// chunk to the next (the key tables of a heavy seed are costly to make afresh); a strand's
// record is used only by that strand's search.
struct ScoutContext {
  Options opt;
  RunContext run;
  std::unique_ptr<Strand> strand[2];
  // The working records of the box searches, taken by whichever thread searches a box.
  std::mutex records_mutex;
  std::vector<std::unique_ptr<Strand>> records;
};

// One region to search: first-file letters [a0, a1) of the strand's chunk against letters
// [b0, b1) of second-file record.
struct ScoutBox {
  int32_t record = 0;
  int32_t a0 = 0;
  int32_t a1 = 0;
  int32_t b0 = 0;
  int32_t b1 = 0;
};

// Letters added to each side of a scout alignment, and the least first-file length of one
// that makes a box: the ordinary search's alignments and their ends lie well inside.
constexpr int32_t kScoutPad = 2000;
constexpr int32_t kScoutMinLength = 300;

// The scout of a two-file run with --scout (else none); after the run's statistics are set.
std::unique_ptr<ScoutContext> MakeScout(const DriverContext& d);

// The boxes of the MAs head... of a strand (first-file chunk of first_len letters, second
// file's records of the given sizes): each MA of kScoutMinLength or more padded by
// kScoutPad, clipped to its sequences, and boxes that overlap on both sequences merged;
// sorted by record, then second-file start, then first-file start.
std::vector<ScoutBox> ScoutBoxes(const MA* head, int32_t first_len,
                                 const std::vector<int32_t>& record_sizes);

// The search of strand f's chunk in two phases (in place of its ordinary search); its MAs
// end in f's list, in box order, as the ordinary search's would for the post stage. With
// worker threads the boxes are searched there, each on a record of its own; each box starts
// from the strand's -O counts of the phase's start, and their counts are then added.
void ScoutedSearch(DriverContext& d, Strand& f);

}  // namespace vrim
