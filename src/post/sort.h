// Sort criteria, chunk-order rules, and the sorts and merges of MA lists.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "assembly/ma.h"
#include "base/options.h"
#include "sequence/seqdata.h"

namespace vrim {

struct SortRule;
using MAKeyFn = int32_t (*)(const MA*, const SortRule&);

int32_t key_score(const MA* ma, const SortRule& rule);
int32_t key_entropy(const MA* ma, const SortRule& rule);
int32_t key_mutual_information(const MA* ma, const SortRule& rule);
int32_t key_entropy_score(const MA* ma, const SortRule& rule);
int32_t key_first_position(const MA* ma, const SortRule& rule);
int32_t key_second_position(const MA* ma, const SortRule& rule);
int32_t key_alignment_identity(const MA* ma, const SortRule& rule);
int32_t key_first_identity(const MA* ma, const SortRule& rule);
int32_t key_second_identity(const MA* ma, const SortRule& rule);
int32_t key_first_chunk(const MA* ma, const SortRule& rule);
int32_t key_second_chunk(const MA* ma, const SortRule& rule);
int32_t key_chunk_pair(const MA* ma, const SortRule& rule);

// -s (whole value), its tens digit, the two key functions it selects, and the records the
// position keys read.
struct SortRule {
  int32_t gp_sort = 70;
  int32_t gp_sort_rule = 7;
  MAKeyFn gp_sort_key = key_score;
  MAKeyFn gp_chunk_key = key_second_chunk;
  const SeqData* gv_seq1 = nullptr;
  const SeqData* gv_seq2 = nullptr;
};
// Sets gp_sort and gp_sort_rule of opt from a valid -s value.
void SetSortParameters(Options& opt, int32_t v);
// The rule of opt's -s value over the run's records.
SortRule MakeSortRule(const Options& opt, const SeqData* seq1, const SeqData* seq2);

// The mask the radix sorts start from: bit 30, then each lower bit (the sign bit is never
// looked at).
inline constexpr int32_t kRadixTopBit = 1073741824;

void RadixSort_MAList(MA*& head, MA*& tail, int32_t mask, int block, const SortRule& rule);
void SortStrand_MAList(AssemblyState& list, const SortRule& rule);
void MergeSort_forward_reverse(AssemblyState& fwd, AssemblyState& rev, MA*& head, MA*& tail,
                               const SortRule& rule);
// Merges the chunk's list head..tail into the result list gv_MA_list_head..gv_MA_list_tail.
void MergeSort_MALists(MA*& head, MA*& tail, MA*& gv_MA_list_head, MA*& gv_MA_list_tail,
                       const SortRule& rule);

}  // namespace vrim
