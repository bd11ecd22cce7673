// Sorting of MA lists (stable, descending radix sort on linked lists) and the merges of the
// strand lists and of each chunk's list into the result list.
#include "post/sort.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/messages.h"

namespace vrim {

namespace {

// Appends the run first..last to the list (h, t).
inline void AppendRun(MA*& h, MA*& t, MA* first, MA* last) {
  if (t != nullptr)
    t->next = first;
  else
    h = first;
  t = last;
}

// One pass on mask, then the sub-lists on the lower bits. The unit moved is one MA, or in
// block mode a maximal run of MAs with equal chunk key, keyed by its first MA.
void RadixPass(MA*& head, MA*& tail, int32_t mask, int block, const SortRule& rule) {
  MA* ones_h = nullptr;
  MA* ones_t = nullptr;
  MA* zeros_h = nullptr;
  MA* zeros_t = nullptr;
  const MAKeyFn key = rule.gp_sort_key;
  const MAKeyFn chunk = rule.gp_chunk_key;
  // Units on each side: a side of one unit is in order, the passes on lower bits would only
  // walk it again (a whole list of one second-file chunk is one unit in block mode).
  int64_t ones_units = 0;
  int64_t zeros_units = 0;
  MA* p = head;
  while (p != nullptr) {
    MA* last = p;
    if (block) {
      const int32_t c = chunk(p, rule);
      while (last->next != nullptr && chunk(last->next, rule) == c) last = last->next;
    }
    MA* following = last->next;
    if ((key(p, rule) & mask) != 0) {
      AppendRun(ones_h, ones_t, p, last);
      ++ones_units;
    } else {
      AppendRun(zeros_h, zeros_t, p, last);
      ++zeros_units;
    }
    p = following;
  }
  if (ones_t != nullptr) ones_t->next = nullptr;
  if (zeros_t != nullptr) zeros_t->next = nullptr;
  if (mask >= 2) {
    if (zeros_units > 1) RadixPass(zeros_h, zeros_t, mask >> 1, block, rule);
    if (ones_units > 1) RadixPass(ones_h, ones_t, mask >> 1, block, rule);
  }
  if (ones_h != nullptr) {
    head = ones_h;
    ones_t->next = zeros_h;
    tail = zeros_t != nullptr ? zeros_t : ones_t;
  } else {
    head = zeros_h;
    tail = zeros_t;
  }
}

// Linear merge of list a into list b: the head of a is taken when take_a(a, b) holds, else
// the head of b. A list is used up when its tail has been taken; a list whose chain ends
// before its tail is corrupted, and then the result is cut after the last MA taken.
template <typename TakeA>
void MergeLists(MA* a_head, MA* a_tail, MA* b_head, MA* b_tail, TakeA take_a, const char* warning,
                MA*& head, MA*& tail) {
  MA* pa = a_head;
  MA* pb = b_head;
  MA* last = nullptr;
  head = nullptr;
  while (pa != nullptr && pb != nullptr) {
    MA* taken;
    bool from_a = take_a(pa, pb);
    if (from_a) {
      taken = pa;
      pa = pa->next;
    } else {
      taken = pb;
      pb = pb->next;
    }
    if (last != nullptr)
      last->next = taken;
    else
      head = taken;
    last = taken;
    if (from_a && taken == a_tail) {
      last->next = pb;
      tail = b_tail;
      return;
    }
    if (!from_a && taken == b_tail) {
      last->next = pa;
      tail = a_tail;
      return;
    }
  }
  // One chain ended without reaching its tail.
  ProtocolMessage(warning);
  last->next = nullptr;
  tail = last;
}

// Take-a predicates of the merges: by criterion key alone, or by second-file chunk and then
// by criterion key.
struct ByKey {
  const SortRule& rule;
  bool operator()(const MA* a, const MA* b) const {
    return rule.gp_sort_key(a, rule) > rule.gp_sort_key(b, rule);
  }
};
struct ByChunkThenKey {
  const SortRule& rule;
  bool operator()(const MA* a, const MA* b) const {
    return a->chunk_R < b->chunk_R || (a->chunk_R == b->chunk_R && ByKey{rule}(a, b));
  }
};

// The radix sort of single MAs from the top bit is a stable sort, in decreasing order, of
// the keys without their sign bit. Done on an array, it reads each MA once instead of once
// per bit (the list's MAs lie scattered in memory: each walk of the list waits on them).
void StableSortByKey(MA*& head, MA*& tail, const SortRule& rule) {
  std::vector<std::pair<int32_t, MA*>> keyed;
  for (MA* p = head; p != nullptr; p = p->next)
    keyed.emplace_back(rule.gp_sort_key(p, rule) & 0x7FFFFFFF, p);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i + 1 < keyed.size(); ++i) keyed[i].second->next = keyed[i + 1].second;
  head = keyed.front().second;
  tail = keyed.back().second;
  tail->next = nullptr;
}

}  // namespace

void RadixSort_MAList(MA*& head, MA*& tail, int32_t mask, int block, const SortRule& rule) {
  if (head == nullptr) return;
  if (!block && mask == kRadixTopBit) {
    StableSortByKey(head, tail, rule);
    return;
  }
  RadixPass(head, tail, mask, block, rule);
}

void SortStrand_MAList(AssemblyState& list, const SortRule& rule) {
  if (list.list_MA_head == nullptr) return;
  if (rule.gp_sort < 20) {
    RadixSort_MAList(list.list_MA_head, list.list_MA_tail, kRadixTopBit, 0, rule);
    return;
  }
  MA* new_h = nullptr;
  MA* new_t = nullptr;
  MA* p = list.list_MA_head;
  while (p != nullptr) {
    MA* run_h = p;
    MA* run_t = p;
    while (run_t->next != nullptr && run_t->next->chunk_R == run_h->chunk_R) run_t = run_t->next;
    p = run_t->next;
    run_t->next = nullptr;
    if (run_h != run_t) RadixSort_MAList(run_h, run_t, kRadixTopBit, 0, rule);
    AppendRun(new_h, new_t, run_h, run_t);
  }
  list.list_MA_head = new_h;
  list.list_MA_tail = new_t;
}

void MergeSort_forward_reverse(AssemblyState& fwd, AssemblyState& rev, MA*& head, MA*& tail,
                               const SortRule& rule) {
  if (fwd.list_MA_head == nullptr) {
    head = rev.list_MA_head;
    tail = rev.list_MA_tail;
    return;
  }
  if (rev.list_MA_head == nullptr) {
    head = fwd.list_MA_head;
    tail = fwd.list_MA_tail;
    return;
  }
  if (rule.gp_sort < 20) {
    MergeLists(fwd.list_MA_head, fwd.list_MA_tail, rev.list_MA_head, rev.list_MA_tail, ByKey{rule},
               "* Warning : \"MergeSort_forward_reverse() : \\\"non text chunk sorted\\\" list is "
               "corrupted\"",
               head, tail);
  } else {
    MergeLists(fwd.list_MA_head, fwd.list_MA_tail, rev.list_MA_head, rev.list_MA_tail,
               ByChunkThenKey{rule},
               "* Warning : \"MergeSort_forward_reverse() : \\\"text chunk sorted\\\" list is "
               "corrupted\"",
               head, tail);
  }
}

void MergeSort_MALists(MA*& head, MA*& tail, MA*& gv_MA_list_head, MA*& gv_MA_list_tail,
                       const SortRule& rule) {
  if (head == nullptr) return;
  if (gv_MA_list_head == nullptr) {
    gv_MA_list_head = head;
    gv_MA_list_tail = tail;
    return;
  }
  switch (rule.gp_sort_rule) {
    case 0:
      MergeLists(head, tail, gv_MA_list_head, gv_MA_list_tail, ByKey{rule},
                 "* Warning : \"MergeSort_MALists() : \\\"non chunk sorted\\\" list is corrupted\"",
                 gv_MA_list_head, gv_MA_list_tail);
      return;
    case 2:
    case 5:
      MergeLists(
          head, tail, gv_MA_list_head, gv_MA_list_tail, ByChunkThenKey{rule},
          "* Warning : \"MergeSort_MALists() : \\\"text chunk sorted\\\" list is corrupted\"",
          gv_MA_list_head, gv_MA_list_tail);
      return;
    default:
      break;
  }
  // The new list goes in as one block, ordered by first-file chunk.
  if (tail->next != nullptr)
    ProtocolMessage(
        "* Warning : \"MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted\"");
  if (gv_MA_list_tail->chunk_L < head->chunk_L) {
    gv_MA_list_tail->next = head;
    gv_MA_list_tail = tail;
    return;
  }
  if (gv_MA_list_head->chunk_L > tail->chunk_L) {
    tail->next = gv_MA_list_head;
    gv_MA_list_head = head;
    return;
  }
  MA* prev = nullptr;
  MA* p = gv_MA_list_head;
  while (p != nullptr && p->chunk_L < head->chunk_L) {
    prev = p;
    p = p->next;
  }
  tail->next = p;
  if (prev == nullptr)
    gv_MA_list_head = head;
  else
    prev->next = head;
  if (p == nullptr) gv_MA_list_tail = tail;
}

}  // namespace vrim
