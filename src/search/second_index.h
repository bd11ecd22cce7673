// One index of the second file's windows, for a run whose first file holds many records
// against long second-file sequences: each record's own search (the record's index against
// every chunk of the second file) takes its seed hits from this index instead of scanning the
// whole second file again, and replays them pair by pair in the order the scan meets them.
// The cost of a record is then its letters and its hits, not the second file's letters.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "search/pair_scan.h"
#include "search/scan.h"

namespace vrim {

struct SecondIndex {
  // Per seed: the windows of key k start at entries[s][key_begin[s][k] ..
  // key_begin[s][k + 1]), as positions in the concatenated second file, ascending.
  std::array<std::vector<uint32_t>, kMaxSeeds> key_begin;
  std::array<std::vector<uint32_t>, kMaxSeeds> entries;
};

// The keys are those the scan computes: windows inside a chunk, none over a letter that
// yields no key. Chunk starts ascending.
void BuildSecondIndex(const uint8_t* letters, int32_t nbchunks, const int32_t* chunksize,
                      const int32_t* chunkstart, const RunContext& run, SecondIndex& index);

// Bytes the index of a second file of `letters` letters takes.
int64_t SecondIndexBytes(const Options& opt, int64_t letters);

// The records a strand searches: chunk c of the first file is letters[chunkstart[c] ..
// + chunksize[c]) (the strand's letters), for c in [first, end), those of up to max_length
// letters through the index (the others are searched by themselves).
struct RecordRange {
  const uint8_t* letters = nullptr;
  const int32_t* chunksize = nullptr;
  const int32_t* chunkstart = nullptr;
  int32_t first = 0;
  int32_t end = 0;
  int32_t max_length = INT32_MAX;
};

// The second file as the pairs read it.
struct SecondFile {
  const uint8_t* letters = nullptr;
  int32_t size = 0;
  int32_t nbchunks = 0;
  const int32_t* chunksize = nullptr;
  const int32_t* chunkstart = nullptr;
};

// What every record job of one strand reads, fixed for the run.
struct RecordSource {
  const RunContext* run = nullptr;
  const SecondIndex* index = nullptr;
  SecondFile second;
  size_t stretch_runs = 0;    // the runs of a stretch, about
  bool cap_stretches = true;  // no more stretches than runs per key of the record
};

struct RecordHits;
struct StretchRuns;

// One strand's record searches. With other threads (hooks.run_ahead), the records after the
// current one have their key lists built and their hits gathered there, a few records ahead.
class RecordScanner {
 public:
  // Second-file chunks of up to kPairScanLongest letters. Times go to timer. A record's runs
  // of hits come in stretches of the second file of about stretch_runs runs (each a window
  // of a seed and its partners in the record), and no more stretches than runs per key of
  // the record (each stretch looks at every key) unless cap_stretches is false (tests).
  static constexpr size_t kStretchRuns = size_t{1} << 18;
  RecordScanner(const RunContext& run, const SecondIndex& index, const SecondFile& second,
                const RecordRange& records, StrandCounters& timer,
                size_t stretch_runs = kStretchRuns, bool cap_stretches = true);
  ~RecordScanner();
  RecordScanner(const RecordScanner&) = delete;
  RecordScanner& operator=(const RecordScanner&) = delete;

  // The search of record c (f.scan holds it) against every chunk of the second file: the
  // key counters (f.counters) and every pair's scan as ScanHitsChunks makes them.
  void Scan(int32_t c, const ScanStrand& f, const ScanHooks& hooks);

 private:
  static int64_t LongestRecord(const RecordRange& r);
  std::shared_ptr<RecordHits> Take(int32_t c);
  void SubmitAhead(int32_t c, const ScanHooks& hooks);
  std::shared_ptr<RecordHits> Spare(int32_t c);

  RecordSource source_;
  RecordRange records_;
  PairScanner pairs_;
  std::deque<std::shared_ptr<RecordHits>> ahead_;  // submitted, in record order
  int32_t next_ahead_ = 0;                         // the first record not submitted
  std::vector<std::shared_ptr<RecordHits>> spare_;
  // The next stretches' runs, made in turn in these buffers (one more than are made ahead:
  // the one being replayed).
  std::array<std::shared_ptr<StretchRuns>, 4> stretches_;
};

}  // namespace vrim
