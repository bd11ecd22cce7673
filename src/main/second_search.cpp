#include "main/second_search.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "main/multi_search.h"
#include "main/run_state.h"
#include "search/pair_scan.h"
#include "search/second_index.h"

namespace vrim {

namespace {

// Records that make one index of the second file pay by default.
constexpr int32_t kAutoMinRecords = 4;
// The largest index the default choice builds (the key tables of every seed and four bytes
// per second-file letter and seed).
constexpr int64_t kAutoIndexBytes = int64_t{4} << 30;

// A record's own search scans every second-file position (about 30 ns each, with its key
// lookups and the scan's upkeep); through the index it pays for its hits instead, about 20
// ns each to gather, sort and cut them, and a record of L letters meets about L x the sum of
// 2^-weight over the seeds per second-file position on random letters. So the index pays up
// to 1.5 such hits per position (about 196 kb for two seeds of 18 bits); longer records are
// searched by themselves, which also bounds the index's stretches (at least as many runs as
// the record's keys).
constexpr double kHitsPerPositionPaid = 1.5;

int32_t LongestPaying(const Options& opt) {
  double per_letter = 0;
  for (int s = 0; s < opt.gp_nb_motifs; ++s) per_letter += std::ldexp(1.0, -opt.gp_motif_weight[s]);
  const double longest = kHitsPerPositionPaid / per_letter;
  return longest >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(longest);
}

}  // namespace

bool UseSecondIndex(const DriverContext& d, int32_t first, int32_t end) {
  const Options& opt = d.opt;
  if (opt.gp_selected_chunk != 0 || opt.gv_shared_index == 0 || opt.gv_shared_index == 1)
    return false;
  if (opt.gv_nb_files != 2 && d.run.gv_seq1->nbchunks < 2) return false;  // self scans
  const SeqData& s1 = *d.run.gv_seq1;
  const SeqData& s2 = *d.run.gv_seq2;
  // The pair scans take positions below kPairScanLongest.
  if (LongestChunk(s2.chunksize.data(), 0, s2.nbchunks) > kPairScanLongest) return false;
  if (opt.gv_shared_index == 2) return end - first >= 1;
  if (UseMultiSearch(d, first, end)) return false;
  int32_t paying = 0;
  for (int32_t c = first; c < end && paying < kAutoMinRecords; ++c) {
    const int32_t length = s1.chunksize[static_cast<size_t>(c)];
    if (length >= opt.gp_motif_span_min && RecordTakesSecondIndex(opt, length)) ++paying;
  }
  if (paying < kAutoMinRecords) return false;
  return SecondIndexBytes(opt, s2.size) <= kAutoIndexBytes;
}

bool RecordTakesSecondIndex(const Options& opt, int32_t length) {
  return opt.gv_shared_index == 2 || length <= LongestPaying(opt);
}

void BuildRunSecondIndex(DriverContext& d) {
  const SeqData& s2 = *d.run.gv_seq2;
  d.second_index = std::make_unique<SecondIndex>();
  BuildSecondIndex(s2.data.data(), s2.nbchunks, s2.chunksize.data(), s2.chunkstart.data(), d.run,
                   *d.second_index);
}

void SearchThroughSecondIndex(DriverContext& d, Strand& f, const ScanHooks& hooks) {
  const SeqData& s1 = *d.run.gv_seq1;
  const SeqData& s2 = *d.run.gv_seq2;
  std::unique_ptr<RecordScanner>& scanner = d.record_scanner[f.scan.reverse ? 1 : 0];
  if (!scanner) {
    RecordRange records;
    records.letters = f.scan.reverse ? s1.data_rev.data() : s1.data.data();
    records.chunksize = s1.chunksize.data();
    records.chunkstart = s1.chunkstart.data();
    records.first = d.first_chunk;
    records.end = d.end_chunk;
    records.max_length = d.opt.gv_shared_index == 2 ? INT32_MAX : LongestPaying(d.opt);
    SecondFile second;
    second.letters = s2.data.data();
    second.size = s2.size;
    second.nbchunks = s2.nbchunks;
    second.chunksize = s2.chunksize.data();
    second.chunkstart = s2.chunkstart.data();
    scanner = std::make_unique<RecordScanner>(d.run, *d.second_index, second, records, f.counters);
  }
  scanner->Scan(f.scan.chunk1_index, f.ForScan(), hooks);
}

}  // namespace vrim
