#include "search/key_lists.h"

#include <memory>

#include "base/clock.h"
#include "base/message_sink.h"
#include "base/task_claim.h"
#include "seed/key_index.h"

namespace vrim {

namespace {

// One seed's build, handed to another thread; the thread that begins it owns it.
struct SeedBuild {
  const uint8_t* indexed = nullptr;
  int32_t length = 0;
  int s = 0;
  const RunContext* run = nullptr;
  KeyTables* keys = nullptr;
  std::vector<int32_t>* list = nullptr;
  StrandCounters counters;  // the keys it removed
  int64_t ticks = 0;        // processor time on the other thread
  MessageSink sink{false};  // what it wrote there
  TaskClaim claim;

  // Builds the seed unless another thread has begun; other: on a thread of the helpers.
  void RunIfWaiting(bool other) {
    if (!claim.Claim()) return;
    if (!other) {
      CreateKeyList(indexed, length, s, *run, *keys, counters, *list);
      claim.Finish();
      return;
    }
    const int64_t start = ThreadProcessorTicks();
    {
      ScopedMessageSink route(&sink);
      CreateKeyList(indexed, length, s, *run, *keys, counters, *list);
    }
    ticks = ThreadProcessorTicks() - start;
    claim.Finish();
  }
};

}  // namespace

void BuildKeyLists(const uint8_t* indexed, int32_t length, const ScanStrand& f,
                   const ScanHooks& hooks, std::vector<std::vector<int32_t>>& lists) {
  const int n = f.run->opt->gp_nb_motifs;
  lists.resize(static_cast<size_t>(n));
  if (!hooks.run_ahead || n < 2) {
    for (int s = 0; s < n; ++s)
      CreateKeyList(indexed, length, s, *f.run, *f.keys, *f.counters,
                    lists[static_cast<size_t>(s)]);
    return;
  }
  std::vector<std::shared_ptr<SeedBuild>> builds;
  for (int s = 1; s < n; ++s) {
    auto b = std::make_shared<SeedBuild>();
    b->claim.Reopen();
    b->indexed = indexed;
    b->length = length;
    b->s = s;
    b->run = f.run;
    b->keys = f.keys;
    b->list = &lists[static_cast<size_t>(s)];
    SeedBuild* raw = b.get();
    // An error there: whoever waits for the build goes on, and writes it in its turn.
    b->sink.on_fatal = [raw] { raw->claim.Finish(); };
    hooks.run_ahead([b] { b->RunIfWaiting(true); }, hooks.helpers);
    builds.push_back(std::move(b));
  }
  CreateKeyList(indexed, length, 0, *f.run, *f.keys, *f.counters, lists[0]);
  for (const std::shared_ptr<SeedBuild>& b : builds) {
    b->RunIfWaiting(false);
    b->claim.Wait();
    ReplayThrough(tl_message_sink, b->sink.Take());
    f.counters->nb_keys_removed += b->counters.nb_keys_removed;
    f.counters->time_preproc += b->ticks;
  }
}

}  // namespace vrim
