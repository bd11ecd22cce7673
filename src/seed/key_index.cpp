#include "seed/key_index.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "base/alloc.h"
#include "base/huge_pages.h"
#include "base/messages.h"
#include "sequence/codes.h"
#include "sequence/run_context.h"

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

// The seed as runs of consecutive '#' or '@' positions, for seeds of at most 32 letters:
// run g is cut out of the packed window (2 bits per letter, or the low bits alone for
// '@') by shifting right by shr and masking, and lands at bit shl of the key.
struct SeedRuns {
  int32_t n = 0;
  int32_t low_bit[32] = {};
  uint32_t shr[32] = {};
  uint64_t mask[32] = {};
  uint32_t shl[32] = {};
};

SeedRuns RunsOf(const std::string& pattern) {
  SeedRuns runs;
  const int32_t span = static_cast<int32_t>(pattern.size());
  uint32_t bits_after = 0;  // key bits of the positions right of the current one
  for (int32_t b = span - 1; b >= 0;) {
    const char ch = pattern[b];
    if (ch != '#' && ch != '@') {
      --b;
      continue;
    }
    int32_t a = b;
    while (a > 0 && pattern[a - 1] == ch) --a;
    const uint32_t len = static_cast<uint32_t>(b - a + 1);
    const uint32_t per = ch == '#' ? 2 : 1;
    const int32_t g = runs.n++;
    runs.low_bit[g] = ch == '@';
    runs.shr[g] = per * static_cast<uint32_t>(span - 1 - b);
    runs.mask[g] = (uint64_t{1} << (per * len)) - 1;
    runs.shl[g] = bits_after;
    bits_after += per * len;
    b = a - 1;
  }
  return runs;
}

[[noreturn]] void SeedTooWide(const std::string& pattern, int32_t weight) {
  std::string text = "* Error : \"seed " + pattern + " has a weight of " + std::to_string(weight) +
                     " bits, more than the " + std::to_string(kMaxSeedWeight) +
                     " bits supported : please change the seed(s) with the -p parameter\"";
  FatalMessage(text.c_str());
}

SeedShape ShapeOf(const std::string& pattern) {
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

// Sorts n distinct keys of weight bits ascending (the order of qsort with CompareInts),
// by least-significant-digit radix passes of 10 bits: a comparison sort of up to 16384
// keys would cost more than the clearing it prepares.
void SortKeys(int32_t* keys, int32_t n, int32_t weight) {
  constexpr int kDigit = 10;
  constexpr int32_t kBuckets = 1 << kDigit;
  int32_t tmp[kKeyListMax];
  int32_t* src = keys;
  int32_t* dst = tmp;
  for (int shift = 0; shift < weight; shift += kDigit) {
    int32_t start[kBuckets + 1] = {};
    for (int32_t i = 0; i < n; ++i) ++start[((src[i] >> shift) & (kBuckets - 1)) + 1];
    for (int32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    for (int32_t i = 0; i < n; ++i) dst[start[(src[i] >> shift) & (kBuckets - 1)]++] = src[i];
    std::swap(src, dst);
  }
  if (src != keys) std::copy(src, src + n, keys);
}

// The tables of one build of a seed.
struct KeyBuild {
  const SeedShape& shape;
  size_t nkeys;
  int32_t* kf;           // keycode_first
  int32_t* kc;           // keycode_count
  int32_t* keys_listed;  // keycode_first_list_pos
};

// Count tables at least this large are released after each build.
constexpr size_t kReleasedCounts = size_t{1} << 23;

// The key tables are far larger than the caches: the entries of the windows a little
// ahead are fetched early so that their memory accesses overlap.
constexpr int32_t kAhead = 16;

// 1. Clears what the previous build of this seed touched (tables of another size are from
// another seed and are made afresh).
void ClearPreviousBuild(const SeedShape& shape, KeyTables& keys, int s) {
  const size_t nkeys = size_t{1} << shape.weight;
  std::vector<int32_t>& first = keys.keycode_first[s];
  std::vector<int32_t>& count = keys.keycode_count[s];
  if (keys.keycode_first_list_pos[s].empty())
    Allocate("feature->keycode_first_list_pos[i]", "AllocInitFeature()",
             [&] { keys.keycode_first_list_pos[s].assign(kKeyListMax, 0); });
  int32_t* keys_listed = keys.keycode_first_list_pos[s].data();
  const int32_t prev_nb = keys.keycode_first_list_nb[s];
  const bool prev_overflow = prev_nb >= kKeyListMax;
  if (!prev_overflow && prev_nb >= 256 && !count.empty()) {
    // Increasing key order walks the tables front to back.
    SortKeys(keys_listed, prev_nb, shape.weight);
  }
  if (first.size() == nkeys + 1) {
    if (prev_overflow) {
      std::fill(first.begin(), first.end(), -1);
      WriteExclusionMarks(first.data(), shape);
    } else {
      for (int32_t j = 0; j < prev_nb; ++j) first[keys_listed[j]] = -1;
    }
  } else {
    Allocate("feature->keycode_first[seed]", "CreateKeyList()",
             [&] { first.assign(nkeys + 1, -1); });
    WriteExclusionMarks(first.data(), shape);
  }
  if (count.size() == nkeys) {
    if (prev_overflow) {
      std::fill(count.begin(), count.end(), 0);
    } else {
      for (int32_t j = 0; j < prev_nb; ++j) count[keys_listed[j]] = 0;
    }
  } else {
    Allocate("feature->keycode_count[seed]", "CreateKeyList()", [&] { count.assign(nkeys, 0); });
  }
}

// 3. Key of every window position p (the window ending before p), -1 when the window gives
// none: a window is keyed only when no nokey letter lies in it (jokers included), nokey
// letters being tracked as they enter the window. The positions of a key are then laid out
// by one pass over this array instead of walking a successor chain, which would cost one
// dependent memory access per position. Seeds of at most 32 letters keep the last 32
// letters packed, 2 bits each and their low bit alone, so that every run of equal seed
// positions is cut out of a register in one step.
void KeyEveryWindow(const uint8_t* letters, int32_t length, const std::string& pattern,
                    const SeedShape& shape, const uint8_t* nokey, int32_t* key_at) {
  const int32_t span = shape.span;
  int32_t clean_from = 0;  // first window start with no nokey letter seen so far
  for (int32_t p = 0; p < span - 1; ++p) {
    if (nokey[letters[p]]) clean_from = p + 1;
  }
  if (span >= 1 && span <= 32) {
    const SeedRuns runs = RunsOf(pattern);
    uint64_t nuc2 = 0;  // 2-bit nucleotides
    uint64_t nuc1 = 0;  // their low bits
    for (int32_t q = 0; q < span - 1; ++q) {
      const uint64_t v = code_nucleotide[letters[q]];
      nuc2 = (nuc2 << 2) | v;
      nuc1 = (nuc1 << 1) | (v & 1);
    }
    for (int32_t i = 0; i + span <= length; ++i) {
      const int32_t p = i + span;
      const uint8_t c = letters[p - 1];
      const uint64_t v = code_nucleotide[c];
      nuc2 = (nuc2 << 2) | v;
      nuc1 = (nuc1 << 1) | (v & 1);
      if (nokey[c]) clean_from = p;
      if (i < clean_from) {
        key_at[p] = -1;
        continue;
      }
      uint64_t key = 0;
      for (int32_t g = 0; g < runs.n; ++g) {
        const uint64_t src = runs.low_bit[g] ? nuc1 : nuc2;
        key |= ((src >> runs.shr[g]) & runs.mask[g]) << runs.shl[g];
      }
      key_at[p] = static_cast<int32_t>(key);
    }
    return;
  }
  const int32_t m = shape.m;
  for (int32_t i = 0; i + span <= length; ++i) {
    const int32_t p = i + span;
    if (span > 0 && nokey[letters[p - 1]]) clean_from = p;
    if (i < clean_from) {
      key_at[p] = -1;
      continue;
    }
    const uint8_t* w = letters + i;
    uint32_t key = 0;
    for (int32_t j = 0; j < m; ++j) {
      key = (key << shape.shift[j]) | (code_nucleotide[w[shape.offset[j]]] & shape.mask[j]);
    }
    key_at[p] = static_cast<int32_t>(key);
  }
}

// 4. Counts every key, lists the keys in order of first occurrence (up to kKeyListMax) and
// drops the windows of excluded keys. Returns the number of keys listed; kept counts the
// positions.
int32_t CountKeys(const KeyBuild& kb, int32_t length, int32_t* key_at, int64_t& kept) {
  int32_t nb = 0;
  for (int32_t p = kb.shape.span; p <= length; ++p) {
    if (p + kAhead <= length) {
      const int32_t ka = key_at[p + kAhead];
      if (ka >= 0) {
        __builtin_prefetch(kb.kf + ka, 1);
        __builtin_prefetch(kb.kc + ka, 1);
      }
    }
    const int32_t key = key_at[p];
    if (key < 0) continue;
    const int32_t fk = kb.kf[key];
    if (fk == -2) {
      key_at[p] = -1;
      continue;
    }
    if (fk == -1) {
      kb.kf[key] = p;
      if (nb < kKeyListMax) kb.keys_listed[nb++] = key;
    }
    ++kb.kc[key];
    ++kept;
  }
  return nb;
}

// 5. and 6. The histogram of the key counts in 32 classes, and the trim of the keys of the
// classes above the cut. Returns the count from which a key is removed.
int64_t TrimKeys(const KeyBuild& kb, int32_t nb, double trim, int64_t& kept,
                 int64_t& nb_keys_removed) {
  const bool overflow = nb >= kKeyListMax;
  int64_t classes[32] = {};
  if (overflow) {
    for (size_t k = 0; k < kb.nkeys; ++k) ++classes[CountClass(kb.kc[k])];
  } else {
    for (int32_t j = 0; j < nb; ++j) ++classes[CountClass(kb.kc[kb.keys_listed[j]])];
  }
  const double n = static_cast<double>(kb.nkeys);
  const double limit = (1.0 - (trim + 1e-32) / std::sqrt(n)) * n;
  int cut = 31;
  int64_t running = 0;
  for (int j = 0; j < 31; ++j) {
    running += classes[j];
    if (static_cast<double>(running) > limit) {
      cut = j;
      break;
    }
  }
  // Every present key is a candidate (all are listed when the list did not overflow),
  // so a key is removed exactly when its count reaches too_many.
  const int64_t too_many = cut < 31 ? int64_t{1} << (cut + 1) : INT64_MAX;
  if (cut < 31) {
    auto trim_key = [&](size_t k) {
      if (kb.kf[k] >= 0 && kb.kc[k] >= too_many) {
        kb.kf[k] = -1;
        kept -= kb.kc[k];
        ++nb_keys_removed;
      }
    };
    if (overflow) {
      for (size_t k = 0; k < kb.nkeys; ++k) trim_key(k);
    } else {
      for (int32_t j = 0; j < nb; ++j) trim_key(static_cast<size_t>(kb.keys_listed[j]));
    }
  }
  return too_many;
}

// 7. Compaction. Each kept key first gets the end of its range, and the positions are
// then written from the last one down, which leaves keycode_first at the range start.
void CompactPositions(const KeyBuild& kb, int32_t length, const int32_t* key_at, int32_t nb,
                      int64_t kept, int64_t too_many, std::vector<int32_t>& listcompress) {
  int32_t* const kf = kb.kf;
  const int32_t* const kc = kb.kc;
  if (nb < kKeyListMax) {
    // Listed keys in order of first occurrence, each list ended by -1.
    Allocate("listcompress", "CreateKeyList()",
             [&] { AssignAdvised(listcompress, static_cast<size_t>(kept) + nb, -1); });
    int32_t wi = 0;
    for (int32_t j = 0; j < nb; ++j) {
      const int32_t k = kb.keys_listed[j];
      if (kf[k] >= 0) wi += kc[k];
      kf[k] = wi++;  // the -1 terminator is already in place
    }
  } else {
    // Every key in increasing order, delimited by its neighbour's start.
    Allocate("listcompress", "CreateKeyList()",
             [&] { AssignAdvised(listcompress, static_cast<size_t>(kept) + 1, -1); });
    int32_t wi = 0;
    for (size_t k = 0; k < kb.nkeys; ++k) {
      if (kf[k] >= 0) wi += kc[k];
      kf[k] = wi;
    }
    kf[kb.nkeys] = static_cast<int32_t>(kept) + 1;
  }
  int32_t* const out = listcompress.data();
  const int32_t span = kb.shape.span;
  for (int32_t p = length; p >= span; --p) {
    if (p - kAhead >= span) {
      const int32_t ka = key_at[p - kAhead];
      if (ka >= 0) {
        __builtin_prefetch(kf + ka, 1);
        __builtin_prefetch(kc + ka, 0);
      }
    }
    const int32_t k = key_at[p];
    if (k < 0 || kc[k] >= too_many) continue;
    out[--kf[k]] = p;
  }
}

}  // namespace

int CompareInts(const void* a, const void* b) {
  int32_t x = *static_cast<const int32_t*>(a);
  int32_t y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void CheckSeedTableLimits(const Options& opt, int strands) {
  for (int s = 0; s < opt.gp_nb_motifs; ++s) {
    if (opt.gp_motif_weight[s] > kMaxSeedWeight)
      SeedTooWide(opt.gp_motif[s], opt.gp_motif_weight[s]);
  }
  // The key tables hold two ints for each of a seed's 2^weight keys (counted here as three,
  // with a margin for the build's other tables) and are made at that size for every strand
  // searched, whatever the input size: with seeds near the 30-bit
  // limit they can exceed the machine's memory, and the run would be killed while filling
  // them. Such a run is refused before the work.
  int64_t per_strand = 0;
  for (int s = 0; s < opt.gp_nb_motifs; ++s)
    per_strand +=
        3 * static_cast<int64_t>(sizeof(int32_t)) * (int64_t{1} << opt.gp_motif_weight[s]);
  const int64_t need = strands * per_strand;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return;
  const int64_t have = static_cast<int64_t>(pages) * page;
  if (need <= have) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "* Error : \"the key tables of the seed(s) need %.1f GB, more than the %.1f GB "
                "of memory of this machine : please change the seed(s) with the -p parameter\"",
                static_cast<double>(need) / 1e9, static_cast<double>(have) / 1e9);
  FatalMessage(text);
}

int CreateKeyList(const uint8_t* letters, int32_t length, int s, const RunContext& run,
                  KeyTables& keys, StrandCounters& counters, std::vector<int32_t>& listcompress) {
  const Options& opt = *run.opt;
  const SeedShape shape = ShapeOf(opt.gp_motif[s]);
  ClearPreviousBuild(shape, keys, s);
  const size_t npos = static_cast<size_t>(std::max(length, 0)) + 1;
  std::unique_ptr<int32_t[]> key_at(
      Allocate("list", "CreateKeyList()", [&] { return new int32_t[npos]; }));
  const KeyBuild kb{shape, size_t{1} << shape.weight, keys.keycode_first[s].data(),
                    keys.keycode_count[s].data(), keys.keycode_first_list_pos[s].data()};
  int32_t nb = 0;
  int64_t kept = 0;
  if (shape.span <= length) {
    KeyEveryWindow(letters, length, opt.gp_motif[s], shape, run.code_nokey, key_at.get());
    nb = CountKeys(kb, length, key_at.get(), kept);
  }
  keys.keycode_first_list_nb[s] = nb;
  const int64_t too_many = TrimKeys(kb, nb, opt.gp_trim, kept, counters.nb_keys_removed);
  CompactPositions(kb, length, key_at.get(), nb, kept, too_many, listcompress);
  // Only the build reads the counts. A table of heavy seeds is released until the next build,
  // which makes it afresh: while the scans run, each strand's memory is then its lists and one
  // table (the counts of a 24-bit seed alone are 64 MB per strand).
  if (keys.keycode_count[s].size() >= kReleasedCounts)
    std::vector<int32_t>().swap(keys.keycode_count[s]);
  return 0;
}

void AllocInitKeyTables(KeyTables& keys) {
  for (int i = 0; i < kMaxSeeds; ++i) {
    // The key tables are made by the first build of the seed.
    keys.keycode_first[i].clear();
    keys.keycode_count[i].clear();
    keys.keycode_first_list_pos[i].clear();
    keys.keycode_first_list_nb[i] = 0;
  }
}

}  // namespace vrim
