// A record's search through the second file's index hands assembly the same chains, in the
// same order and at the same scan positions, and counts the same hits, as the scan of the
// whole second file against the record's own index, whatever the stretches its runs come in.
#include <functional>
#include <random>

#include "search/second_index.h"
#include "search_test_util.h"

namespace search_test {
namespace {

using vrim::RecordRange;
using vrim::RecordScanner;
using vrim::SecondFile;
using vrim::SecondIndex;

// Work handed to other threads: kept, never run before the end, so the scan takes every job
// itself, from its queue of jobs ahead; then the jobs run, each finding itself done.
std::vector<std::function<void()>> g_ahead;
void KeepAhead(std::function<void()> task, void*) {
  g_ahead.push_back(std::move(task));
}

struct Outcome {
  std::vector<ChainRec> chains;
  int64_t hits = 0;
  int64_t chains_built = 0;
  int64_t keys_removed = 0;
  int64_t last_progress = 0;
};

class SecondIndexTest : public SearchTest {
 protected:
  // Records cut from related sequences (mutated copies of a few motifs, so that they chain)
  // and a second file of several chunks, some far longer than the records.
  void MakeInputs(uint32_t seed) {
    std::mt19937 rng(seed);
    const char* acgt = "ACGT";
    std::vector<std::string> motifs(5);
    for (auto& m : motifs)
      for (int i = 0; i < 80; ++i) m += acgt[rng() % 4];
    auto stretch = [&](size_t n) {
      std::string s;
      while (s.size() < n) {
        if (rng() % 3 == 0) {
          std::string m = motifs[rng() % motifs.size()];
          for (char& ch : m)
            if (rng() % 10 == 0) ch = acgt[rng() % 4];
          s += m;
        } else {
          for (int i = 0; i < 40; ++i) s += acgt[rng() % 4];
        }
        if (rng() % 50 == 0) s += "NNNNN";
      }
      return s.substr(0, n);
    };
    records_.clear();
    for (size_t n : {300u, 3u, 1200u, 40u, 5000u, 700u}) records_.push_back(Letters(stretch(n)));
    chunks_.clear();
    for (size_t n : {20000u, 3u, 70000u, 900u, 41000u}) chunks_.push_back(Letters(stretch(n)));
  }

  Outcome OwnSearch(const std::vector<uint8_t>& record, const std::vector<uint8_t>& second,
                    const std::vector<int32_t>& size, const std::vector<int32_t>& start) {
    InitFeature();
    vrim::ScanHitsChunks(record.data(), static_cast<int32_t>(record.size()), second.data(),
                         static_cast<int32_t>(second.size()), static_cast<int32_t>(size.size()),
                         size.data(), start.data(), f_->ForScan(), hooks_);
    return Take();
  }

  Outcome Take() {
    Outcome o;
    o.chains = rec_.chains;
    o.hits = f_->counters.nb_single_hit;
    o.chains_built = f_->counters.nb_chains_built;
    o.keys_removed = f_->counters.nb_keys_removed;
    o.last_progress = rec_.progress.empty() ? -1 : rec_.progress.back().first;
    return o;
  }

  std::vector<std::vector<uint8_t>> records_;
  std::vector<std::vector<uint8_t>> chunks_;
};

// The pieces one after the other, as a file's records lie in its letters.
void Concatenate(const std::vector<std::vector<uint8_t>>& pieces, std::vector<uint8_t>& letters,
                 std::vector<int32_t>& size, std::vector<int32_t>& start) {
  for (const auto& p : pieces) {
    start.push_back(static_cast<int32_t>(letters.size()));
    size.push_back(static_cast<int32_t>(p.size()));
    letters.insert(letters.end(), p.begin(), p.end());
  }
}

void ExpectSame(const Outcome& own, const Outcome& indexed, const std::string& what) {
  EXPECT_EQ(own.hits, indexed.hits) << what;
  EXPECT_EQ(own.chains_built, indexed.chains_built) << what;
  EXPECT_EQ(own.keys_removed, indexed.keys_removed) << what;
  EXPECT_EQ(own.last_progress, indexed.last_progress) << what;
  ASSERT_EQ(own.chains.size(), indexed.chains.size()) << what;
  for (size_t k = 0; k < own.chains.size(); ++k) {
    EXPECT_EQ(own.chains[k].tuples, indexed.chains[k].tuples) << what << " chain " << k;
    EXPECT_EQ(own.chains[k].scan_pos, indexed.chains[k].scan_pos) << what << " chain " << k;
    EXPECT_EQ(own.chains[k].chunk2, indexed.chains[k].chunk2) << what << " chain " << k;
    EXPECT_EQ(own.chains[k].second, indexed.chains[k].second) << what << " chain " << k;
  }
}

TEST_F(SecondIndexTest, RecordsGetTheChainsOfTheirOwnSearch) {
  SetSeeds({"###-#@-##@#", "##-#--##-#"});
  t_.opt.gp_trim = 250;  // the most frequent keys of a longer record leave its index
  t_.Rebuild();
  for (uint32_t seed : {1u, 2u}) {
    MakeInputs(seed);
    std::vector<uint8_t> second, letters;
    std::vector<int32_t> size, start, rsize, rstart;
    Concatenate(chunks_, second, size, start);
    Concatenate(records_, letters, rsize, rstart);
    SecondIndex index;
    vrim::BuildSecondIndex(second.data(), static_cast<int32_t>(size.size()), size.data(),
                           start.data(), t_.run, index);
    const SecondFile file{second.data(), static_cast<int32_t>(second.size()),
                          static_cast<int32_t>(size.size()), size.data(), start.data()};
    const RecordRange range{letters.data(), rsize.data(), rstart.data(), 0,
                            static_cast<int32_t>(rsize.size())};
    // One stretch per record, and stretches of a few runs (a pair fed in many pieces).
    int64_t removed = 0;
    for (size_t stretch_runs : {size_t{1} << 19, size_t{60}, size_t{5}}) {
      for (bool with_helpers : {false, true}) {
        hooks_.run_ahead = with_helpers ? KeepAhead : nullptr;
        vrim::StrandCounters timer;  // the strand record is made afresh per record
        // Small stretches without the cap on their number: pairs cut everywhere.
        RecordScanner scanner(t_.run, index, file, range, timer, stretch_runs, stretch_runs > 100);
        for (int32_t c = 0; c < range.end; ++c) {
          const std::vector<uint8_t> record(letters.begin() + rstart[c],
                                            letters.begin() + rstart[c] + rsize[c]);
          hooks_.run_ahead = nullptr;
          const Outcome own = OwnSearch(record, second, size, start);
          hooks_.run_ahead = with_helpers ? KeepAhead : nullptr;
          InitFeature();
          f_->scan.first_seq = letters.data() + rstart[c];
          f_->scan.first_size = rsize[c];
          f_->scan.chunk1_index = c;
          scanner.Scan(c, f_->ForScan(), hooks_);
          const std::string what = "seed " + std::to_string(seed) + " stretch " +
                                   std::to_string(stretch_runs) + " record " + std::to_string(c) +
                                   (with_helpers ? " (jobs ahead)" : "");
          if (rsize[c] >= 10) EXPECT_GT(own.hits, 0) << what;
          removed += own.keys_removed;
          ExpectSame(own, Take(), what);
        }
        for (auto& task : g_ahead) task();
        g_ahead.clear();
        hooks_.run_ahead = nullptr;
      }
    }
    EXPECT_GT(removed, 0) << seed;
  }
}

}  // namespace
}  // namespace search_test
