// The scan state of one strand: the chunk it indexes, where the scan stands, and the run
// list of chains that the scan builds and hands to assembly.
#pragma once
#include <cstdint>
#include <vector>

#include "search/live_tuples.h"
#include "search/tuple.h"

namespace vrim {

// The diagonal tables of the scan in progress, so that the flush can forget the cells
// that refer to the tuples of a chain it hands to assembly (ptr knows where the cells' live
// bits are).
struct ActiveTables {
  LiveTuples* ptr = nullptr;
  int32_t mask = 0;
};

// Where a scan stands: the chunk it indexes, its strand and its place in the second
// sequence; what assembly reads of the scan (a chain assembled later keeps a copy).
struct ScanPlace {
  const uint8_t* first_seq = nullptr;  // indexed chunk (forward letters or data_rev)
  int32_t first_size = 0;
  int32_t reverse = 0;
  int32_t first_offset = 0;
  int32_t chunk1_index = 0;
  int32_t chunk2_index = 0;
  int32_t scan_pos = 0;
};

struct ScanState : ScanPlace {
  // The run list: an empty first chain, then the chains in order of creation.
  TupleList* tl_head = nullptr;
  TupleList* tl_tail = nullptr;
  ActiveTables active;
  // The chains of the flush in progress and the chain before each one once the chains
  // before it in the flush are gone, kept for their storage.
  std::vector<TupleList*> flush_batch;
  std::vector<TupleList*> flush_before;
  std::vector<int32_t> flush_tuples;  // tuples of each chain of flush_batch
};

}  // namespace vrim
