#include "main/scout_search.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <tuple>

#include "assembly/assemble.h"
#include "assembly/ma.h"
#include "base/message_sink.h"
#include "main/command_line.h"
#include "main/progress.h"
#include "main/run_state.h"
#include "main/strand.h"
#include "main/worker_pool.h"
#include "search/scan.h"
#include "seed/key_index.h"
#include "seed/seeds.h"

namespace vrim {
namespace {

// The scans' assembly hook of both phases: each chain assembled at once on the thread that
// scans, so that a scan's MAs come in the same order at every thread count.
int AssembleHere(TupleList* chain, int32_t, const uint8_t* first, int32_t first_len,
                 const uint8_t* second, int32_t second_len, void* strand) {
  return Assemble(chain, first, first_len, second, second_len,
                  static_cast<Strand*>(strand)->ForAssembly());
}

bool Overlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
  return a0 < b1 && b0 < a1;
}

// Merges the boxes that overlap on both sequences until none do; boxes sorted as the result.
std::vector<ScoutBox> MergeBoxes(std::vector<ScoutBox> boxes) {
  auto order = [](const ScoutBox& x, const ScoutBox& y) {
    return std::tie(x.record, x.b0, x.a0, x.b1, x.a1) < std::tie(y.record, y.b0, y.a0, y.b1, y.a1);
  };
  for (bool merged = true; merged;) {
    merged = false;
    std::sort(boxes.begin(), boxes.end(), order);
    std::vector<ScoutBox> out;
    for (const ScoutBox& b : boxes) {
      bool taken = false;
      // The boxes made so far of b's record (out is in record order).
      for (size_t k = out.size(); k-- > 0;) {
        ScoutBox& o = out[k];
        if (o.record != b.record) break;
        if (!Overlap(o.b0, o.b1, b.b0, b.b1) || !Overlap(o.a0, o.a1, b.a0, b.a1)) continue;
        o.a0 = std::min(o.a0, b.a0);
        o.a1 = std::max(o.a1, b.a1);
        o.b0 = std::min(o.b0, b.b0);
        o.b1 = std::max(o.b1, b.b1);
        taken = merged = true;
        break;
      }
      if (!taken) out.push_back(b);
    }
    boxes = std::move(out);
  }
  return boxes;
}

// The MAs of a box scan, made on the box's letters, moved to the strand's coordinates.
void MoveToStrand(MA* head, const ScoutBox& box) {
  const int32_t shift = box.b0 - box.a0;
  for (MA* m = head; m; m = m->next) {
    m->begin_L += box.a0;
    m->end_L += box.a0;
    m->begin_R += box.b0;
    m->end_R += box.b0;
    m->chunk_R = box.record;
    for (Tuple* t = m->tuples; t; t = t->next) {
      t->end_R += box.b0;
      t->diag += shift;
    }
  }
}

// Phase one: the scout's search of f's chunk against the whole second file, its MAs kept
// only as boxes; its work and times count as the strand's.
std::vector<ScoutBox> ScoutPhase(DriverContext& d, Strand& f) {
  const SeqData& s2 = *d.run.gv_seq2;
  std::unique_ptr<Strand>& scout = d.scout->strand[f.scan.reverse ? 1 : 0];
  if (!scout) scout = MakeStrand(d.scout->run);
  scout->counters = StrandCounters{};
  ScanState& st = scout->scan;
  static_cast<ScanPlace&>(st) = f.scan;
  st.first_offset = 0;
  st.scan_pos = 0;
  st.chunk2_index = 0;
  scout->limits = f.limits;
  ScanHooks hooks;
  hooks.assemble = AssembleHere;
  hooks.strand = scout.get();
  ScanHitsChunks(st.first_seq, st.first_size, s2.data.data(), s2.size, s2.nbchunks,
                 s2.chunksize.data(), s2.chunkstart.data(), scout->ForScan(), hooks);
  AssemblyState& a = scout->assembly;
  std::vector<ScoutBox> boxes = ScoutBoxes(a.list_MA_head, st.first_size, s2.chunksize);
  FreeMAList(a.list_MA_head, a.list_MA_tail);
  StrandCounters& c = f.counters;
  AddWorkCounters(c, scout->counters);
  c.time_preproc += scout->counters.time_preproc;
  c.time_hits += scout->counters.time_hits;
  c.time_align += scout->counters.time_align;
  c.clock_last = c.clock.Read();
  return boxes;
}

// What the search of one box leaves: its MAs in the strand's coordinates, its work, its
// -O counts and thresholds (it starts from the strand's of the phase's start), and the
// messages of a box searched on another thread.
struct BoxRun {
  MA* head = nullptr;
  MA* tail = nullptr;
  StrandCounters counters;
  ScoreThresholds limits;
  MessageSink sink{false};
};

// Phase two in one box: the run's seeds, on a working record of the scout's (storage only: no
// result depends on which record, or on what it held), so that every box's result is the same on
// any thread and at every thread count.
void SearchBox(ScoutContext& scout, const RunContext& run, const SeqData& s2,
               const ScanPlace& place, const ScoreThresholds& start, const ScoutBox& box,
               BoxRun& out) {
  std::unique_ptr<Strand> w;
  {
    std::lock_guard<std::mutex> lock(scout.records_mutex);
    if (!scout.records.empty()) {
      w = std::move(scout.records.back());
      scout.records.pop_back();
    }
  }
  if (!w) w = MakeStrand(run);
  static_cast<ScanPlace&>(w->scan) = place;
  w->scan.first_offset = 0;
  w->scan.scan_pos = 0;
  w->scan.chunk2_index = 0;
  w->limits = start;
  w->counters = StrandCounters{};
  w->assembly.list_MA_head = w->assembly.list_MA_tail = nullptr;
  ScanHooks hooks;
  hooks.assemble = AssembleHere;
  hooks.strand = w.get();
  const int32_t size = box.b1 - box.b0;
  const int32_t from = s2.chunkstart[static_cast<size_t>(box.record)] + box.b0;
  ScanHitsChunks(place.first_seq + box.a0, box.a1 - box.a0, s2.data.data(), s2.size, 1, &size,
                 &from, w->ForScan(), hooks);
  MoveToStrand(w->assembly.list_MA_head, box);
  out.head = w->assembly.list_MA_head;
  out.tail = w->assembly.list_MA_tail;
  w->assembly.list_MA_head = w->assembly.list_MA_tail = nullptr;
  out.counters = w->counters;
  out.limits = w->limits;
  std::lock_guard<std::mutex> lock(scout.records_mutex);
  scout.records.push_back(std::move(w));
}

}  // namespace

std::unique_ptr<ScoutContext> MakeScout(const DriverContext& d) {
  if (d.opt.gp_scout.empty() || d.opt.gv_nb_files != 2) return nullptr;
  auto scout = std::make_unique<ScoutContext>();
  scout->opt = d.opt;
  ReadSeedPattern(scout->opt, "--scout", d.opt.gp_scout.c_str());
  CheckSeedTableLimits(scout->opt, d.opt.gp_reverse == 2 ? 2 : 1);
  scout->run = d.run;
  RunContext& run = scout->run;
  run.opt = &scout->opt;
  // The chaining distances (rho, delta) stay the run's: those of a heavier seed's own
  // model are longer, which costs the chaining more (rho 187 against 135 for a 20-bit seed:
  // 4 times its time) and finds the regions no better.
  BuildSeedLayouts(scout->opt, run.gv_seed_layout);
  return scout;
}

std::vector<ScoutBox> ScoutBoxes(const MA* head, int32_t first_len,
                                 const std::vector<int32_t>& record_sizes) {
  std::vector<ScoutBox> boxes;
  for (const MA* m = head; m; m = m->next) {
    if (m->end_L - m->begin_L < kScoutMinLength) continue;
    const int32_t record_len = record_sizes[static_cast<size_t>(m->chunk_R)];
    ScoutBox b;
    b.record = m->chunk_R;
    b.a0 = std::max(0, m->begin_L - kScoutPad);
    b.a1 = static_cast<int32_t>(std::min<int64_t>(first_len, int64_t{m->end_L} + kScoutPad));
    b.b0 = std::max(0, m->begin_R - kScoutPad);
    b.b1 = static_cast<int32_t>(std::min<int64_t>(record_len, int64_t{m->end_R} + kScoutPad));
    boxes.push_back(b);
  }
  return MergeBoxes(std::move(boxes));
}

void ScoutedSearch(DriverContext& d, Strand& f) {
  const SeqData& s2 = *d.run.gv_seq2;
  const std::vector<ScoutBox> boxes = ScoutPhase(d, f);
  ScanState& st = f.scan;
  const ScanPlace place = st;
  const ScoreThresholds start = f.limits;
  std::vector<BoxRun> runs(boxes.size());
  WorkerPool* pool = d.chain_pool.get();
  if (pool && boxes.size() >= 2) {
    TaskLatch done;
    done.Add(static_cast<int32_t>(boxes.size()));
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A fatal error there: the waiting ends, and the error is written in its turn.
      runs[i].sink.on_fatal = [&done] { done.Done(); };
      pool->Submit([&, i] {
        {
          ScopedMessageSink route(&runs[i].sink);
          SearchBox(*d.scout, d.run, s2, place, start, boxes[i], runs[i]);
        }
        done.Done();
      });
    }
    // The strand's thread works the queue too (the other strand's boxes as well).
    while (!done.Finished()) pool->RunQueued(std::chrono::microseconds(200));
    done.Wait();
  } else {
    for (size_t i = 0; i < boxes.size(); ++i)
      SearchBox(*d.scout, d.run, s2, place, start, boxes[i], runs[i]);
  }
  // The boxes' results in box order, whichever thread made them.
  AssemblyState& a = f.assembly;
  StrandCounters& c = f.counters;
  for (BoxRun& r : runs) {
    ReplayThrough(tl_message_sink, r.sink.Take());
    AddWorkCounters(c, r.counters);
    c.time_preproc += r.counters.time_preproc;
    c.time_hits += r.counters.time_hits;
    c.time_align += r.counters.time_align;
    for (size_t k = 0; k < start.TUcount.size(); ++k)
      f.limits.TUcount[k] += r.limits.TUcount[k] - start.TUcount[k];
    f.limits.ungapped_threshold =
        std::max(f.limits.ungapped_threshold, r.limits.ungapped_threshold);
    if (!r.head) continue;
    if (a.list_MA_tail)
      a.list_MA_tail->next = r.head;
    else
      a.list_MA_head = r.head;
    a.list_MA_tail = r.tail;
  }
  c.clock_last = c.clock.Read();
  // As the ordinary scan of the chunk leaves them, for the stages after it.
  st.first_offset = st.first_size;
  st.chunk2_index = s2.nbchunks;
  st.scan_pos = 0;
  ProgressUpdate(s2.size, s2.size, f.progress);
}

}  // namespace vrim
