// Gapped X-drop extension of the grouped MAs past their chains' ends: an alignment goes on
// across seedless stretches (soft-masked repeats kept out of the seeds, diverged stretches)
// and across indels, for as long as its score stays within X of the best it reached. Off
// unless --extend-xdrop (or a preset) gives X.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "assembly/assembly_state.h"
#include "sequence/run_context.h"

namespace vrim {

// The work buffers of one strand's extensions, kept from MA to MA.
struct ExtendState {
  std::vector<int32_t> h[2], e[2], f[2];  // two rows of the score tables
  std::vector<uint8_t> trace;             // one byte per cell: where each value came from
  std::vector<int64_t> row_start;         // first cell of each row in trace
  std::vector<int32_t> row_lo;            // first column of each row
  std::vector<int32_t> row_hi;            // last column of each row
};

struct ExtendStrand {
  const RunContext* run = nullptr;
  AssemblyState* list = nullptr;
  ExtendState* state = nullptr;
  // Other threads the extensions of other second-file chunks may run on: submit(task,
  // helpers) runs task there soon (none: all on the calling thread).
  void (*submit)(std::function<void()> task, void* helpers) = nullptr;
  void* helpers = nullptr;
};

// One extension from the point (l0, r0) of the letters L and R: forward (dir 1) over
// L[l0, l_end) and R[r0, r_end), or backward (dir -1) over L[l_end, l0) and R[r_end, r0).
// same: L and R are one array (a position is never paired with itself). Returns the gain of
// the best cell (0: none better than the start) with its distances from the start (dl, dr)
// and the ungapped blocks of the path to it, in the direction of the walk, each as
// (l, r, length) of its first letter in that direction. stop(l, r), asked now and then with
// the best cell of the current row, ends the extension at its best cell so far.
struct XDropBlock {
  int32_t l, r, len;
};
int32_t XDropExtend(const RunContext& run, const uint8_t* L, int32_t l0, int32_t l_end,
                    const uint8_t* R, int32_t r0, int32_t r_end, int dir, int32_t xdrop, bool same,
                    ExtendState& w, int32_t& dl, int32_t& dr, std::vector<XDropBlock>& blocks,
                    const std::function<bool(int32_t l, int32_t r)>& stop = {});

// Extends every MA of the strand's list at both ends, the best first; an MA whose both ends
// lie on an alignment already extended is a part of it and leaves the list, and an end that
// lies on one is not extended. first: the strand's letters of the first-file chunk, of
// length first_len; second: the second file's letters, chunks at chunkstart, of chunksize.
// Returns the processor time other threads spent on it.
int64_t ExtendMAList(const ExtendStrand& f, const uint8_t* first, int32_t first_len,
                     const uint8_t* second, const int32_t* chunkstart, const int32_t* chunksize);

}  // namespace vrim
