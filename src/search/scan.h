// Seed hit scans: index the first sequence, walk the second, chain hits into tuples and
// flush finished chains into assembly.
#pragma once
#include <cstdint>
#include <vector>

#include "search/tuple.h"

namespace vrim {

// -T, -c, -X
inline int32_t gp_tandem = 16;
inline int32_t gp_hitcriterion = 2;
inline int32_t gp_xdrop = 25;

// 0, -1, +1, ..., -delta, +delta (2 delta + 2 entries), built once by initialise_deltashift.
inline std::vector<int32_t> gv_delta_shift;
void initialise_deltashift();

// The stages the scans hand work to: assembly of a finished chain and the progress bar.
struct ScanHooks {
  int (*assemble)(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
                  int32_t second_len, Feature* f) = nullptr;
  void (*progress)(int64_t pos, int64_t total, Feature* f) = nullptr;
};

int ScanHitsSelf(const uint8_t* letters, int32_t L, Feature* f, const ScanHooks& hooks);
int ScanHitsSelfReverse(const uint8_t* indexed, const uint8_t* scanned, int32_t L, Feature* f,
                        const ScanHooks& hooks);
int ScanHitsChunks(const uint8_t* indexed, int32_t L1, const uint8_t* second, int32_t L2,
                   int32_t nbchunks, const int32_t* chunksize, const int32_t* chunkstart,
                   Feature* f, const ScanHooks& hooks);

// final = 0: assemble the finished chains (budget of 5 alive chains, tail kept);
// final = 1: assemble every chain.
int FlushTupleLists(const uint8_t* first, int32_t first_len, const uint8_t* second,
                    int32_t second_len, int final, Feature* f, const ScanHooks& hooks);

}  // namespace vrim
