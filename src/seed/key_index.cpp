#include "seed/key_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "sequence/codes.h"
#include "sequence/messages.h"

namespace vrim {

namespace {

// Significant positions of a seed, left to right: offset in the window, bits added to
// the key (2 for '#', 1 for '@') and the mask applied to the letter's 2-bit nucleotide.
struct SeedShape {
  int32_t span = 0;
  int32_t weight = 0;
  int32_t m = 0;
  int32_t offset[kMaxSeedWeight + 1] = {};
  uint32_t shift[kMaxSeedWeight + 1] = {};
  uint32_t mask[kMaxSeedWeight + 1] = {};
};

[[noreturn]] void SeedTooWide(const std::string& pattern, int32_t weight) {
  std::string text = "* Error : \"seed " + pattern + " has a weight of " + std::to_string(weight) +
                     " bits, more than the " + std::to_string(kMaxSeedWeight) +
                     " bits supported : please change the seed(s) with the -p parameter\"";
  FatalMessage(text.c_str());
}

SeedShape ShapeOf(int s) {
  const std::string& pattern = gp_motif[s];
  SeedShape shape;
  shape.span = static_cast<int32_t>(pattern.size());
  int32_t weight = 0;
  for (char ch : pattern) weight += ch == '#' ? 2 : ch == '@' ? 1 : 0;
  if (weight > kMaxSeedWeight) SeedTooWide(pattern, weight);
  shape.weight = weight;
  for (int32_t j = 0; j < shape.span; ++j) {
    char ch = pattern[j];
    if (ch != '#' && ch != '@') continue;
    shape.offset[shape.m] = j;
    shape.shift[shape.m] = ch == '#' ? 2 : 1;
    shape.mask[shape.m] = ch == '#' ? 3 : 1;
    ++shape.m;
  }
  return shape;
}

// Marks -2 every key whose significant positions each take one of the letters a and b
// ('@' positions take the purine/pyrimidine bit of the letter). a == b gives the
// homopolymer key of that letter.
void MarkLetterSet(int32_t* first, const SeedShape& shape, uint32_t a, uint32_t b, int32_t j,
                   uint32_t key) {
  if (j == shape.m) {
    first[key] = -2;
    return;
  }
  uint32_t va = a & shape.mask[j];
  uint32_t vb = b & shape.mask[j];
  MarkLetterSet(first, shape, a, b, j + 1, (key << shape.shift[j]) | va);
  if (vb != va) MarkLetterSet(first, shape, a, b, j + 1, (key << shape.shift[j]) | vb);
}

void WriteExclusionMarks(int32_t* first, const SeedShape& shape) {
  if (shape.weight >= 12) {
    for (uint32_t x = 0; x < 4; ++x) MarkLetterSet(first, shape, x, x, 0, 0);
  }
  if (shape.weight >= 16 && shape.m != 31) {
    static constexpr uint32_t kPairs[6][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}};
    for (const auto& p : kPairs) MarkLetterSet(first, shape, p[0], p[1], 0, 0);
  }
}

// Frequency class of a key count: 0 for 0 and 1, else j with 2^j <= count < 2^(j+1).
inline int CountClass(int32_t c) {
  return c <= 1 ? 0 : std::bit_width(static_cast<uint32_t>(c)) - 1;
}

template <typename Fn>
void Allocate(Fn&& fn, const char* var) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    AllocationError(var, "CreateKeyList()");
  }
}

}  // namespace

int CompareInts(const void* a, const void* b) {
  int32_t x = *static_cast<const int32_t*>(a);
  int32_t y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void CheckSeedTableLimits() {
  for (int s = 0; s < gp_nb_motifs; ++s) {
    if (gp_motif_weight[s] > kMaxSeedWeight) SeedTooWide(gp_motif[s], gp_motif_weight[s]);
  }
}

int CreateKeyList(const uint8_t* letters, int32_t length, int s, Feature* f,
                  std::vector<int32_t>& listcompress) {
  const SeedShape shape = ShapeOf(s);
  const int32_t span = shape.span;
  const size_t nkeys = size_t{1} << shape.weight;

  std::vector<int32_t>& bucket = f->keycode_bucket[s];
  std::vector<int32_t>& first = f->keycode_first[s];
  std::vector<int32_t>& count = f->keycode_count[s];
  int32_t* keys_listed = f->keycode_first_list_pos[s].data();
  const int32_t prev_nb = f->keycode_first_list_nb[s];
  const bool prev_overflow = prev_nb >= kKeyListMax;

  // 1. Clear what the previous build of this seed touched (tables of another size are
  // from another seed and are made afresh).
  if (!prev_overflow && prev_nb >= 256 && !bucket.empty()) {
    // Increasing key order walks the tables front to back.
    std::sort(keys_listed, keys_listed + prev_nb);
  }
  if (bucket.size() == nkeys) {
    if (prev_overflow) {
      std::fill(bucket.begin(), bucket.end(), 0);
    } else {
      for (int32_t j = 0; j < prev_nb; ++j) bucket[keys_listed[j]] = 0;
    }
  } else {
    Allocate([&] { bucket.assign(nkeys, 0); }, "feature->keycode_bucket[seed]");
  }
  if (first.size() == nkeys + 1) {
    if (prev_overflow) {
      std::fill(first.begin(), first.end(), -1);
      WriteExclusionMarks(first.data(), shape);
    } else {
      for (int32_t j = 0; j < prev_nb; ++j) first[keys_listed[j]] = -1;
    }
  } else {
    Allocate([&] { first.assign(nkeys + 1, -1); }, "feature->keycode_first[seed]");
    WriteExclusionMarks(first.data(), shape);
  }
  if (count.size() == nkeys) {
    if (prev_overflow) {
      std::fill(count.begin(), count.end(), 0);
    } else {
      for (int32_t j = 0; j < prev_nb; ++j) count[keys_listed[j]] = 0;
    }
  } else {
    Allocate([&] { count.assign(nkeys, 0); }, "feature->keycode_count[seed]");
  }

  // 3. Successor chain of every position.
  std::vector<int32_t> list;
  Allocate([&] { list.assign(static_cast<size_t>(std::max(length, 0)) + 1, -1); }, "list");
  int32_t* next = list.data();
  int32_t* kf = first.data();
  int32_t* kb = bucket.data();
  int32_t* kc = count.data();
  int32_t nb = 0;
  int64_t kept = 0;

  // 4. Key every window; nokey letters are tracked as they enter the window, so a window
  // is keyed only when no such letter lies in it (jokers included).
  if (span <= length) {
    int32_t clean_from = 0;  // first window start with no nokey letter seen so far
    for (int32_t p = 0; p < span - 1; ++p) {
      if (code_nokey[letters[p]]) clean_from = p + 1;
    }
    const int32_t m = shape.m;
    for (int32_t i = 0; i + span <= length; ++i) {
      if (span > 0 && code_nokey[letters[i + span - 1]]) clean_from = i + span;
      if (i < clean_from) continue;
      const uint8_t* w = letters + i;
      uint32_t key = 0;
      for (int32_t j = 0; j < m; ++j) {
        key = (key << shape.shift[j]) | (code_nucleotide[w[shape.offset[j]]] & shape.mask[j]);
      }
      const int32_t fk = kf[key];
      if (fk == -2) continue;
      const int32_t p = i + span;
      if (fk == -1) {
        kf[key] = p;
        if (nb < kKeyListMax) keys_listed[nb++] = static_cast<int32_t>(key);
      } else {
        next[kb[key]] = p;
      }
      kb[key] = p;
      ++kc[key];
      ++kept;
    }
  }
  f->keycode_first_list_nb[s] = nb;
  const bool overflow = nb >= kKeyListMax;

  // 5. Histogram of the key counts in 32 classes.
  int64_t classes[32] = {};
  if (overflow) {
    for (size_t k = 0; k < nkeys; ++k) ++classes[CountClass(kc[k])];
  } else {
    for (int32_t j = 0; j < nb; ++j) ++classes[CountClass(kc[keys_listed[j]])];
  }

  // 6. Trim the keys of the classes above the cut.
  const double n = static_cast<double>(nkeys);
  const double limit = (1.0 - (gp_trim + 1e-32) / std::sqrt(n)) * n;
  int cut = 31;
  int64_t running = 0;
  for (int j = 0; j < 31; ++j) {
    running += classes[j];
    if (static_cast<double>(running) > limit) {
      cut = j;
      break;
    }
  }
  if (cut < 31) {
    const int64_t too_many = int64_t{1} << (cut + 1);
    auto trim = [&](size_t k) {
      if (kf[k] >= 0 && kc[k] >= too_many) {
        kf[k] = -1;
        kept -= kc[k];
        ++f->nb_keys_removed;
      }
    };
    if (overflow) {
      for (size_t k = 0; k < nkeys; ++k) trim(k);
    } else {
      for (int32_t j = 0; j < nb; ++j) trim(static_cast<size_t>(keys_listed[j]));
    }
  }

  // 7. Compaction.
  if (!overflow) {
    // Listed keys in order of first occurrence, each list ended by -1.
    Allocate([&] { listcompress.assign(static_cast<size_t>(kept) + nb, -1); }, "listcompress");
    int32_t* out = listcompress.data();
    int32_t wi = 0;
    for (int32_t j = 0; j < nb; ++j) {
      const int32_t k = keys_listed[j];
      int32_t p = kf[k];
      kf[k] = wi;
      for (; p >= 0; p = next[p]) out[wi++] = p;
      out[wi++] = -1;
    }
  } else {
    // Every key in increasing order, delimited by its neighbour's start.
    Allocate([&] { listcompress.assign(static_cast<size_t>(kept) + 1, -1); }, "listcompress");
    int32_t* out = listcompress.data();
    int32_t wi = 0;
    for (size_t k = 0; k < nkeys; ++k) {
      int32_t p = kf[k];
      kf[k] = wi;
      for (; p >= 0; p = next[p]) out[wi++] = p;
    }
    out[wi] = -1;
    kf[nkeys] = static_cast<int32_t>(kept) + 1;
  }
  return 0;
}

}  // namespace vrim
