/*
 * Reduces an alignment to one block column of a PSL line per call, so all four columns take four
 * walks. The walk feeds letter pairs, whole tuples and gap columns to a sink, which writes a
 * block's value when a gap run closes the block. The last block has no gap behind it, so it is
 * written after the walk.
 */
#include "output/psl.h"

#include <cstdio>

#include "output/align_core.h"
#include "output/display.h"

namespace vrim {

namespace {

// Block state of one MA: the current block's starts and size, the blocks so far, and
// whether the last column was a gap column.
struct PslSink {
  FILE* out;
  PslField kind;
  int32_t q_start;
  int32_t t_start;
  int32_t size = 0;
  int32_t count = 1;
  bool in_gap = false;

  void write_block() const {
    switch (kind) {
      case PslField::kQStarts:
        std::fprintf(out, "%ld,", long{q_start});
        break;
      case PslField::kTStarts:
        std::fprintf(out, "%ld,", long{t_start});
        break;
      case PslField::kBlockSizes:
        std::fprintf(out, "%ld,", long{size});
        break;
      case PslField::kBlockCount:
        break;
    }
  }
  // The starts come from the first letters after the gap run, when both coordinates have moved
  // past it.
  void begin_after_gap(int32_t li, int32_t ri) {
    if (!in_gap) return;
    q_start = li;
    t_start = ri;
    in_gap = false;
  }
  void pair(int32_t li, int32_t ri) {
    begin_after_gap(li, ri);
    ++size;
  }
  // Only the first column of a run closes the block, so adjoining gaps in either sequence make one
  // break: 5 pairs, 2 gap columns and 3 pairs give the sizes 5,3, and the count 2.
  void gap() {
    if (in_gap) return;
    write_block();
    ++count;
    size = 0;
    in_gap = true;
  }
  // A tuple without letters does not end a gap run.
  void tuple(int32_t ls, int32_t rs, int32_t z) {
    if (z <= 0) return;
    begin_after_gap(ls, rs);
    size += z;
  }
  void gap_L(int32_t, bool) { gap(); }
  void gap_R(int32_t, bool) { gap(); }
};

const WalkNames kPslNames{
    {"left_alignment_SG_PSL_Border()", "left_alignment_SG_PSL_Border()"},
    {"alignment_SG_PSL_Border_noflush()", "alignment_SG_PSL_Border()"},
    {"right_alignment_SG_PSL_Border()", "right_alignment_SG_PSL_Border_noflush()"},
    "* Warning : \"alignment_SG_PSL_Border_noflush() 3\"",
    "* Warning : \"right_alignment_SG_PSL_Border() 3\""};

}  // namespace

void print_MA_PSL_field(const uint8_t* first, const uint8_t* second, const MA* ma, PslField kind,
                        FILE* out, AlignCore& core) {
  PslSink sink{out ? out : stdout, kind, ma->begin_L, ma->begin_R};
  PieceWalk<PslSink> w{first, second, sink, core, kPslNames};
  walk_MA(ma, w);
  if (kind == PslField::kBlockCount)
    std::fprintf(sink.out, "%ld", static_cast<long>(sink.count));
  else
    sink.write_block();
}

}  // namespace vrim
