#include "search/second_index.h"

#include <algorithm>

#include "base/alloc.h"
#include "base/clock.h"
#include "base/message_sink.h"
#include "base/task_claim.h"
#include "search/scan_internal.h"
#include "seed/key_index.h"
#include "seed/key_tables.h"

namespace vrim {

namespace {

constexpr int kSeedBits = PairHit::kSeedBits;

// Calls visit(q, key) for every window of seed s with a key, chunk by chunk, q ascending.
template <typename Visit>
void ForEachWindow(const uint8_t* letters, int32_t nbchunks, const int32_t* chunksize,
                   const int32_t* chunkstart, const RunContext& run, int s, Visit visit) {
  scan_internal::SeedKeyOps ops;
  scan_internal::BuildKeyOps(*run.opt, s, ops);
  for (int32_t c = 0; c < nbchunks; ++c) {
    const int32_t LY = chunksize[c];
    scan_internal::KeyCursor cursor(letters + chunkstart[c], LY, run.code_nokey,
                                    run.gv_seed_layout);
    const uint32_t base = static_cast<uint32_t>(chunkstart[c]);
    for (int32_t p = 0; p <= LY - ops.span; ++p, cursor.Advance()) {
      const int64_t key = cursor.Key(s, ops);
      if (key >= 0) visit(base + static_cast<uint32_t>(p), static_cast<uint32_t>(key));
    }
  }
}

}  // namespace

void BuildSecondIndex(const uint8_t* letters, int32_t nbchunks, const int32_t* chunksize,
                      const int32_t* chunkstart, const RunContext& run, SecondIndex& index) {
  const Options& opt = *run.opt;
  for (int s = 0; s < opt.gp_nb_motifs; ++s) {
    const size_t nkeys = size_t{1} << opt.gp_motif_weight[s];
    std::vector<uint32_t>& begin = index.key_begin[static_cast<size_t>(s)];
    std::vector<uint32_t>& entries = index.entries[static_cast<size_t>(s)];
    Allocate("second_key_begin", "BuildSecondIndex()", [&] { begin.assign(nkeys + 1, 0); });
    // Counted first, then placed: each key's windows in the order met, so ascending.
    size_t total = 0;
    ForEachWindow(letters, nbchunks, chunksize, chunkstart, run, s, [&](uint32_t, uint32_t k) {
      ++begin[k + 1];
      ++total;
    });
    for (size_t k = 0; k < nkeys; ++k) begin[k + 1] += begin[k];
    Allocate("second_entries", "BuildSecondIndex()", [&] { entries.assign(total, 0); });
    std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
    ForEachWindow(letters, nbchunks, chunksize, chunkstart, run, s,
                  [&](uint32_t q, uint32_t k) { entries[fill[k]++] = q; });
  }
}

int64_t SecondIndexBytes(const Options& opt, int64_t letters) {
  int64_t bytes = 0;
  for (int s = 0; s < opt.gp_nb_motifs; ++s)
    bytes += 4 * ((int64_t{1} << opt.gp_motif_weight[s]) + 1 + letters);
  return bytes;
}

// One run of hits: the window at second-file position q of seed s against the record's
// kept positions list[begin .. begin + count) (seed_count = count << kSeedBits | s).
struct HitRun {
  uint32_t q;
  uint32_t begin;
  uint32_t seed_count;
};

// A key of the record with windows in the second file: its partners list[partners ..
// partners + count) of seed s, its windows entries[s][begin .. end).
struct KeyPartners {
  int s;
  uint32_t partners;
  uint32_t count;
  uint32_t begin;
  uint32_t end;
};

void SortByPosition(int64_t L2, std::vector<HitRun>& runs, std::vector<HitRun>& sorted);

struct RecordHits;

// The runs of one stretch [lo, hi) of the second file's positions in scan order, made on
// the strand's thread or ahead on another one.
struct StretchRuns {
  TaskClaim claim;
  const RecordHits* record = nullptr;
  uint32_t lo = 0;
  uint32_t hi = 0;
  std::vector<HitRun> runs;
  std::vector<HitRun> sorted;
  // The hits of the runs, each second-file chunk's (positions in the chunk) from its piece's
  // begin to the next piece's.
  struct Piece {
    int32_t chunk;
    size_t begin;
  };
  std::vector<PairHit> hits;
  std::vector<Piece> pieces;

  void Make();
  void Expand();
  void RunIfWaiting() {
    if (!claim.Claim()) return;
    Make();
    claim.Finish();
  }
};

// One record's hits in scan order, made on the strand's thread or ahead on another one.
struct RecordHits {
  TaskClaim claim;
  int32_t record = -1;
  const uint8_t* X = nullptr;
  int32_t L1 = 0;
  const RecordSource* source = nullptr;
  KeyTables keys;  // its own: the strand's build of another record may be under way
  std::vector<std::vector<int32_t>> lists;
  std::vector<KeyPartners> partners;
  // The runs come a stretch of the second file at a time, the first one with the record.
  int64_t stretch = 0;
  StretchRuns first;
  StrandCounters counters;  // the keys its build removed
  int64_t ticks = 0;        // processor time on another thread
  MessageSink sink{false};  // what it wrote there

  RecordHits() { AllocInitKeyTables(keys); }
  // The key lists, the keys with windows in the second file, and the first stretch's runs.
  void Make();
  // Makes the hits unless another thread has begun; other: on a thread of the helpers.
  void RunIfWaiting(bool other) {
    if (!claim.Claim()) return;
    if (!other) {
      Make();
      claim.Finish();
      return;
    }
    const int64_t start = ThreadProcessorTicks();
    {
      ScopedMessageSink route(&sink);
      Make();
    }
    ticks = ThreadProcessorTicks() - start;
    claim.Finish();
  }

 private:
  void NotePartners();
};

namespace {

// Records whose hits are made ahead of the strand's scan, at most.
constexpr int32_t kRecordsAhead = 1;
// Stretches of a record made ahead of its replay, at most.
constexpr size_t kStretchesAhead = 3;

}  // namespace

void RecordHits::Make() {
  const RunContext& run = *source->run;
  const Options& opt = *run.opt;
  lists.resize(static_cast<size_t>(opt.gp_nb_motifs));
  for (int s = 0; s < opt.gp_nb_motifs; ++s)
    CreateKeyList(X, L1, s, run, keys, counters, lists[static_cast<size_t>(s)]);
  NotePartners();
  first.record = this;
  first.lo = 0;
  first.hi = static_cast<uint32_t>(std::min<int64_t>(source->second.size, stretch));
  first.Make();
}

// The keys of the record with windows in the second file. The key tables are far larger than
// the caches and read in no order: the entries of the keys ahead are fetched.
void RecordHits::NotePartners() {
  const Options& opt = *source->run->opt;
  const SecondIndex* index = source->index;
  size_t total = 0;
  partners.clear();
  for (int s = 0; s < opt.gp_nb_motifs; ++s) {
    const int32_t* list = lists[static_cast<size_t>(s)].data();
    const uint32_t* kb = index->key_begin[static_cast<size_t>(s)].data();
    ForEachKeptKey(
        keys, s, int32_t{1} << opt.gp_motif_weight[s], list,
        [&](int32_t k, int32_t i, int32_t n) {
          const uint32_t b = kb[k], w = kb[k + 1];
          if (b == w) return;
          // A run's count has 32 - kSeedBits bits: a longer list of partners takes more runs,
          // which stay in order (the sort is stable).
          constexpr int32_t kMaxCount = (int32_t{1} << (32 - kSeedBits)) - 1;
          for (int32_t at = 0; at < n; at += kMaxCount) {
            const int32_t count = std::min(kMaxCount, n - at);
            partners.push_back(
                {s, static_cast<uint32_t>(i + at), static_cast<uint32_t>(count), b, w});
            total += w - b;
          }
        },
        [&](int32_t k) { __builtin_prefetch(kb + k); });
  }
  // Stretches of about stretch_runs runs: a long record against a long sequence holds a
  // bounded part of its hits. Each stretch looks at every key of the record, so there are
  // no more stretches than runs per key: the keys cost no more than the runs.
  const size_t stretch_runs = source->stretch_runs;
  int64_t stretches = static_cast<int64_t>((total + stretch_runs - 1) / stretch_runs);
  if (source->cap_stretches && !partners.empty())
    stretches =
        std::min(stretches, std::max<int64_t>(1, static_cast<int64_t>(total / partners.size())));
  const int64_t L2 = source->second.size;
  stretch = stretches > 1 ? (L2 + stretches - 1) / stretches : std::max<int64_t>(L2, 1);
}

// The runs of the stretch, in no order: each key's windows are ascending, so the stretch's
// are found by a binary search in them.
void StretchRuns::Make() {
  runs.clear();
  const std::vector<KeyPartners>& partners = record->partners;
  const SecondIndex& index = *record->source->index;
  // Each key's windows are read at random, one or two lines per key and stretch: those of a
  // key well ahead are fetched where the stretch's start should fall among them (windows
  // are spread about evenly over the second file).
  constexpr size_t kAhead = 24;
  const uint64_t L2 = static_cast<uint64_t>(std::max(record->source->second.size, 1));
  for (size_t t = 0; t < partners.size(); ++t) {
    if (t + kAhead < partners.size()) {
      const KeyPartners& later = partners[t + kAhead];
      const uint32_t* at = index.entries[static_cast<size_t>(later.s)].data() + later.begin +
                           uint64_t{later.end - later.begin} * lo / L2;
      __builtin_prefetch(at);
      __builtin_prefetch(at + 16);
    }
    const KeyPartners& kp = partners[t];
    const uint32_t* entries = index.entries[static_cast<size_t>(kp.s)].data();
    const uint32_t* w = entries + kp.begin;
    const uint32_t* const end = entries + kp.end;
    if (lo > 0) w = std::lower_bound(w, end, lo);
    const uint32_t seed_count = (kp.count << kSeedBits) | static_cast<uint32_t>(kp.s);
    for (; w != end && *w < hi; ++w) runs.push_back({*w, kp.partners, seed_count});
  }
  SortByPosition(record->source->second.size, runs, sorted);
  Expand();
}

// The pair hits of the sorted runs, cut at the second file's chunks.
void StretchRuns::Expand() {
  hits.clear();
  pieces.clear();
  const SecondFile& s2 = record->source->second;
  int32_t c = static_cast<int32_t>(
      std::upper_bound(s2.chunkstart, s2.chunkstart + s2.nbchunks, static_cast<int32_t>(lo)) -
      s2.chunkstart - 1);
  for (const HitRun& r : runs) {
    while (r.q >= static_cast<uint32_t>(s2.chunkstart[c] + s2.chunksize[c])) ++c;
    if (pieces.empty() || pieces.back().chunk != c) pieces.push_back({c, hits.size()});
    const int32_t p = static_cast<int32_t>(r.q - static_cast<uint32_t>(s2.chunkstart[c]));
    const int32_t s = static_cast<int32_t>(r.seed_count & ((1u << kSeedBits) - 1));
    const uint32_t count = r.seed_count >> kSeedBits;
    const int32_t* g = record->lists[static_cast<size_t>(s)].data() + r.begin;
    for (uint32_t k = 0; k < count; ++k) hits.push_back(PairHit::Make(p, s, g[k]));
  }
}

// The runs in scan order: second-file position, then seed. They were written seed by seed,
// so a stable sort on the position gives both: an LSD radix sort on the bits positions use.
// The second buffer is let go after a large stretch, which is rare.
void SortByPosition(int64_t L2, std::vector<HitRun>& runs, std::vector<HitRun>& sorted) {
  const size_t n = runs.size();
  if (n < 64) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const HitRun& a, const HitRun& b) { return a.q < b.q; });
    return;
  }
  int bits = 1;
  while ((int64_t{1} << bits) < L2) ++bits;
  const int passes = (bits + 11) / 12;
  const int digit = (bits + passes - 1) / passes;
  const uint32_t radix = uint32_t{1} << digit;
  sorted.resize(n);
  std::vector<uint32_t> count(radix);
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = pass * digit;
    std::fill(count.begin(), count.end(), 0);
    for (const HitRun& r : runs) ++count[(r.q >> shift) & (radix - 1)];
    uint32_t at = 0;
    for (uint32_t& c : count) {
      const uint32_t k = c;
      c = at;
      at += k;
    }
    for (const HitRun& r : runs) sorted[count[(r.q >> shift) & (radix - 1)]++] = r;
    runs.swap(sorted);
  }
  constexpr size_t kKeptRuns = size_t{1} << 20;
  if (sorted.capacity() > kKeptRuns) std::vector<HitRun>().swap(sorted);
}

// Wide cells: a pair of a short record and a long second-file chunk would sweep the 16-bit
// cells every 16384 positions of the chunk, a whole table each time, for a few hits.
RecordScanner::RecordScanner(const RunContext& run, const SecondIndex& index,
                             const SecondFile& second, const RecordRange& records,
                             StrandCounters& timer, size_t stretch_runs, bool cap_stretches)
    : source_{&run, &index, second, std::max<size_t>(stretch_runs, 1), cap_stretches},
      records_(records),
      pairs_(run, LongestRecord(records), LongestChunk(second.chunksize, 0, second.nbchunks), timer,
             false),
      next_ahead_(records.first) {}

// A job not begun is finished here (it then does nothing); one under way is waited for.
RecordScanner::~RecordScanner() {
  for (const std::shared_ptr<RecordHits>& h : ahead_)
    if (h->claim.Claim())
      h->claim.Finish();
    else
      h->claim.Wait();
}

int64_t RecordScanner::LongestRecord(const RecordRange& r) {
  int64_t longest = 0;
  for (int32_t c = r.first; c < r.end; ++c)
    if (r.chunksize[c] <= r.max_length) longest = std::max<int64_t>(longest, r.chunksize[c]);
  return longest;
}

std::shared_ptr<RecordHits> RecordScanner::Spare(int32_t c) {
  std::shared_ptr<RecordHits> h;
  if (spare_.empty()) {
    h = std::make_shared<RecordHits>();
  } else {
    h = std::move(spare_.back());
    spare_.pop_back();
  }
  h->record = c;
  h->X = records_.letters + records_.chunkstart[c];
  h->L1 = records_.chunksize[c];
  h->source = &source_;
  h->counters = StrandCounters{};
  h->ticks = 0;
  RecordHits* const raw = h.get();
  // An error on another thread: whoever waits for the job goes on, and writes it in its turn.
  h->sink.on_fatal = [raw] { raw->claim.Finish(); };
  // Last: a job of an earlier use still queued may claim it from here on.
  h->claim.Reopen();
  return h;
}

// The records after c, up to kRecordsAhead, to the helpers (those too short to be indexed
// have nothing to make).
void RecordScanner::SubmitAhead(int32_t c, const ScanHooks& hooks) {
  if (!hooks.run_ahead) return;
  const int32_t span_min = source_.run->opt->gp_motif_span_min;
  next_ahead_ = std::max(next_ahead_, c + 1);
  for (; next_ahead_ < records_.end && next_ahead_ <= c + kRecordsAhead; ++next_ahead_) {
    const int32_t length = records_.chunksize[next_ahead_];
    if (length < span_min || length > records_.max_length) continue;
    std::shared_ptr<RecordHits> h = Spare(next_ahead_);
    hooks.run_ahead([h] { h->RunIfWaiting(true); }, hooks.helpers);
    ahead_.push_back(std::move(h));
  }
}

std::shared_ptr<RecordHits> RecordScanner::Take(int32_t c) {
  // Jobs of records the strand did not search (none in a whole run) are dropped.
  while (!ahead_.empty() && ahead_.front()->record < c) {
    const std::shared_ptr<RecordHits>& h = ahead_.front();
    if (h->claim.Claim())
      h->claim.Finish();
    else
      h->claim.Wait();
    ahead_.pop_front();
  }
  if (!ahead_.empty() && ahead_.front()->record == c) {
    std::shared_ptr<RecordHits> h = std::move(ahead_.front());
    ahead_.pop_front();
    h->RunIfWaiting(false);
    h->claim.Wait();
    ReplayThrough(tl_message_sink, h->sink.Take());
    return h;
  }
  std::shared_ptr<RecordHits> h = Spare(c);
  h->RunIfWaiting(false);
  return h;
}

void RecordScanner::Scan(int32_t c, const ScanStrand& f, const ScanHooks& hooks) {
  ScanState& st = *f.scan;
  StrandCounters& counters = *f.counters;
  const int32_t L1 = records_.chunksize[c];
  const uint8_t* const X = records_.letters + records_.chunkstart[c];
  const int32_t L2 = source_.second.size;
  if (L1 < source_.run->opt->gp_motif_span_min) {
    // As ScanHitsChunks: a record shorter than every seed has no key, only its progress.
    st.chunk2_index = source_.second.nbchunks;
    if (hooks.progress) hooks.progress(L2, L2, hooks.strand);
    return;
  }
  counters.clock_last = counters.clock.Read();
  SubmitAhead(c, hooks);
  std::shared_ptr<RecordHits> h = Take(c);
  counters.nb_keys_removed += h->counters.nb_keys_removed;
  counters.time_preproc += h->ticks;
  ChargeTime(counters, counters.time_preproc);
  // The pairs in second-file order, each fed the hits of one stretch of runs at a time; the
  // next stretches are made on other threads meanwhile (making one takes about as long as
  // replaying it, so several are under way).
  int32_t c2 = 0;
  bool open = false;  // the pair of c2 has begun
  const StretchRuns* runs = &h->first;
  std::deque<StretchRuns*> ahead;  // submitted, in order
  uint32_t submitted = runs->hi;   // the end of the last stretch submitted
  size_t ring = 0;                 // the buffer of the next one
  for (;;) {
    while (submitted < static_cast<uint32_t>(L2) &&
           ahead.size() < (hooks.run_ahead ? kStretchesAhead : 1)) {
      std::shared_ptr<StretchRuns>& job = stretches_[ring];
      ring = (ring + 1) % stretches_.size();
      if (!job) job = std::make_shared<StretchRuns>();
      job->record = h.get();
      job->lo = submitted;
      job->hi = static_cast<uint32_t>(std::min<int64_t>(L2, int64_t{submitted} + h->stretch));
      submitted = job->hi;
      job->claim.Reopen();
      if (hooks.run_ahead) hooks.run_ahead([job] { job->RunIfWaiting(); }, hooks.helpers);
      ahead.push_back(job.get());
    }
    const uint32_t below = runs->hi;
    size_t piece = 0;
    for (; c2 < source_.second.nbchunks; ++c2, open = false) {
      st.chunk2_index = c2;
      const uint32_t start = static_cast<uint32_t>(source_.second.chunkstart[c2]);
      const int32_t LY = source_.second.chunksize[c2];
      const uint32_t stop = std::min(start + static_cast<uint32_t>(LY), below);
      const PairHit* hits = nullptr;
      size_t nhits = 0;
      if (piece < runs->pieces.size() && runs->pieces[piece].chunk == c2) {
        const size_t b = runs->pieces[piece].begin;
        ++piece;
        const size_t e =
            piece < runs->pieces.size() ? runs->pieces[piece].begin : runs->hits.size();
        hits = runs->hits.data() + b;
        nhits = e - b;
      }
      if (nhits && !open) {
        pairs_.BeginPair(f, hooks, X, L1, source_.second.letters + start, LY, start, L2);
        open = true;
      }
      if (open) pairs_.FeedPair(hits, nhits, stop - start);
      if (stop < start + static_cast<uint32_t>(LY)) break;  // the pair goes on past the stretch
      if (open) {
        pairs_.EndPair();
      } else if (hooks.progress) {
        // No hit: the scan of the pair would only draw its share of the progress bar.
        hooks.progress(int64_t{start} + LY, L2, hooks.strand);
      }
    }
    if (ahead.empty()) break;
    StretchRuns* const next = ahead.front();
    ahead.pop_front();
    next->RunIfWaiting();
    next->claim.Wait();
    runs = next;
  }
  st.chunk2_index = source_.second.nbchunks;
  spare_.push_back(std::move(h));
}

}  // namespace vrim
