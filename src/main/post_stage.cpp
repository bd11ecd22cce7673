/*
 * Takes an MA list in place through grouping, optional extension, filtering and sorting. The steps
 * share the list in p.assembly, each starting from what the one before left there.
 */
#include "main/post_stage.h"

#include <functional>
#include <utility>

#include "base/message_sink.h"
#include "main/run_state.h"
#include "main/worker_pool.h"
#include "output/align_stats.h"
#include "output/display.h"
#include "post/extend.h"
#include "post/filter.h"
#include "post/group.h"
#include "post/sort.h"

namespace vrim {

namespace {

// Writes a stage text of the selected-chunk run during the second stage sequence only.
void StageText(const DriverContext& d, int count, const char* text) {
  // A caller that passes count 0, as the work done ahead does, writes no stage text.
  if (d.opt.gp_selected_chunk == 0 || count != 2) return;
  EmitText(text, true);
}

}  // namespace

int64_t RunPostStage(const DriverContext& d, const PostParts& p, int count) {
  AssemblyState& list = *p.assembly;
  const SeqData& s2 = *d.run.gv_seq2;
  // Only the extension adds to this, so it stays 0 when that step is skipped.
  int64_t elsewhere = 0;
  StageText(d, count, "\n\n grouping   ....  ");
  if (list.list_MA_head) regroup_MA_list({&d.run, p.assembly, p.group, p.counters});
  // The head is tested anew before each step, because a step may leave the list empty.
  if (list.list_MA_head && d.opt.gp_extend_xdrop > 0) {
    ExtendStrand x{&d.run, p.assembly, p.extend};
    if (d.chain_pool) {
      // The chain workers are idle once the scan is done: they extend other chunks' MAs.
      x.submit = [](std::function<void()> task, void* pool) {
        // The cast is valid only because helpers, set below, holds this same WorkerPool pointer.
        static_cast<WorkerPool*>(pool)->Submit(std::move(task));
      };
      x.helpers = d.chain_pool.get();
    }
    elsewhere += ExtendMAList(x, p.first_seq, p.first_size, s2.data.data(), s2.chunkstart.data(),
                              s2.chunksize.data());
  }
  // Written outside the tests of the list, so each opening text gets its "finished" even when the
  // step had nothing to do.
  StageText(d, count, "finished\n");
  StageText(d, count, " filtering   ...  ");
  if (list.list_MA_head) {
    const MAStatsHook stats{compute_MA_stats, p.align};
    filter_MA_list({&d.run, p.assembly, p.limits, p.tri}, p.first_seq, s2.data.data(),
                   s2.chunkstart.data(), stats);
  }
  StageText(d, count, "finished\n");
  StageText(d, count, " sorting   .....  ");
  if (list.list_MA_head) SortStrand_MAList(list, d.sort);
  StageText(d, count, "finished\n");
  return elsewhere;
}

}  // namespace vrim
