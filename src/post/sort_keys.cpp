// Sort criterion keys and chunk keys of MAs, and the -s parameter setup.
#include <cstdlib>

#include "post/sort.h"
#include "sequence/seqdata.h"

namespace vrim {

int32_t key_score(const MA* ma, const SortRule&) {
  return ma->score;
}

int32_t key_entropy(const MA* ma, const SortRule&) {
  // Keys are integers, so scaling keeps three decimals: 1.2345 becomes 1234, and values that
  // differ only beyond that may tie.
  float v = ma->entropy * 1000.0f;
  return static_cast<int32_t>(v);
}

int32_t key_mutual_information(const MA* ma, const SortRule&) {
  float v = ma->mutual_information * 1000.0f;
  return static_cast<int32_t>(v);
}

int32_t key_entropy_score(const MA* ma, const SortRule&) {
  float v = static_cast<float>(ma->score) * ma->entropy;
  return static_cast<int32_t>(v);
}

// Forward MAs are keyed by the distance of their end to the end of the chunk; reverse MAs
// are counted on the reverse complement, where begin_L is that same distance.
int32_t key_first_position(const MA* ma, const SortRule& rule) {
  if (ma->reverse) return ma->begin_L;
  // Larger keys sort first, so an earlier end leads: in a chunk of 1000, an end at 300 gives 700
  // and one at 900 gives 100.
  return rule.gv_seq1->chunksize[ma->chunk_L] - ma->end_L;
}

int32_t key_second_position(const MA* ma, const SortRule&) {
  // Subtracting from the largest int32_t turns the descending sort into ascending begin_R, and the
  // key stays non-negative for any begin_R from 0 up.
  return 2147483647 - ma->begin_R;
}

int32_t key_alignment_identity(const MA* ma, const SortRule&) {
  // Alignment columns are the span on the second sequence plus gap_cols_L. With a span of 95 and 5
  // such gaps, 14 differences give 1000 - 14000 / 100 = 860 per mille.
  int32_t cols = ma->end_R - ma->begin_R + ma->gap_cols_L;
  return 1000 - (ma->nb_ts + ma->nb_tv + ma->gap_cols) * 1000 / cols;
}

int32_t key_first_identity(const MA* ma, const SortRule&) {
  // The absolute value gives the length whichever of the two ends is the larger.
  int32_t len = std::abs(ma->end_L - ma->begin_L);
  return 1000 - (ma->nb_ts + ma->nb_tv + ma->gap_cols_L) * 1000 / len;
}

int32_t key_second_identity(const MA* ma, const SortRule&) {
  int32_t len = ma->end_R - ma->begin_R;
  return 1000 - (ma->nb_ts + ma->nb_tv + ma->gap_cols_R) * 1000 / len;
}

int32_t key_first_chunk(const MA* ma, const SortRule&) {
  return ma->chunk_L;
}

int32_t key_second_chunk(const MA* ma, const SortRule&) {
  return ma->chunk_R;
}

int32_t key_chunk_pair(const MA* ma, const SortRule& rule) {
  return rule.gv_seq2->nbchunks * ma->chunk_R + ma->chunk_L;
}

void SetSortParameters(Options& opt, int32_t v) {
  opt.gp_sort = v;
  // The tens select the chunk rule and the units the criterion: 74 means rule 7 with criterion 4.
  opt.gp_sort_rule = v / 10;
}

SortRule MakeSortRule(const Options& opt, const SeqData* seq1, const SeqData* seq2) {
  static constexpr MAKeyFn criteria[9] = {
      key_score,          key_entropy,         key_mutual_information, key_entropy_score,
      key_first_position, key_second_position, key_alignment_identity, key_first_identity,
      key_second_identity};
  SortRule rule;
  rule.gv_seq1 = seq1;
  rule.gv_seq2 = seq2;
  rule.gp_sort = opt.gp_sort;
  rule.gp_sort_rule = opt.gp_sort_rule;
  // The table has entries 0 to 8, so a value ending in 9 must not get here.
  rule.gp_sort_key = criteria[opt.gp_sort % 10];
  // Rule 2 needs no function although it orders by second-file chunk, because the strand sort and
  // the merges read chunk_R directly. A radix sort in block mode does call the function, so it
  // requires one of rules 4 to 8.
  switch (rule.gp_sort_rule) {
    case 4:
      rule.gp_chunk_key = key_first_chunk;
      break;
    case 5:
    case 6:
    case 7:
      rule.gp_chunk_key = key_second_chunk;
      break;
    case 8:
      rule.gp_chunk_key = key_chunk_pair;
      break;
    default:
      rule.gp_chunk_key = nullptr;  // rules 0 to 3 never use a chunk key
      break;
  }
  return rule;
}

}  // namespace vrim
