// Sort criteria, chunk-order rules, and the sorts and merges of MA lists.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

using MAKeyFn = int32_t (*)(const MA*);

int32_t key_score(const MA* ma);
int32_t key_entropy(const MA* ma);
int32_t key_mutual_information(const MA* ma);
int32_t key_entropy_score(const MA* ma);
int32_t key_first_position(const MA* ma);
int32_t key_second_position(const MA* ma);
int32_t key_alignment_identity(const MA* ma);
int32_t key_first_identity(const MA* ma);
int32_t key_second_identity(const MA* ma);
int32_t key_first_chunk(const MA* ma);
int32_t key_second_chunk(const MA* ma);
int32_t key_chunk_pair(const MA* ma);

// -s (whole value), its tens digit, and the two key functions it selects.
inline int32_t gp_sort = 70;
inline int32_t gp_sort_rule = 7;
inline MAKeyFn gp_sort_key = key_score;
inline MAKeyFn gp_chunk_key = key_second_chunk;
// Sets gp_sort, gp_sort_rule, gp_sort_key, gp_chunk_key from a valid -s value.
void SetSortParameters(int32_t v);

// The run's result list.
inline MA* gv_MA_list_head = nullptr;
inline MA* gv_MA_list_tail = nullptr;

void RadixSort_MAList(MA*& head, MA*& tail, int32_t mask, int block);
void SortStrand_MAList(Feature* f);
void MergeSort_forward_reverse(Feature* fwd, Feature* rev, MA*& head, MA*& tail);
void MergeSort_MALists(MA*& head, MA*& tail);

}  // namespace vrim
