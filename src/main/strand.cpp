#include "main/strand.h"

#include <memory>

#include "base/alloc.h"
#include "seed/key_index.h"

namespace vrim {

namespace {

constexpr int32_t kBuffer01InitialCells = 1023;  // + 1

}  // namespace

Strand::~Strand() {
  // The chain lists go with the record, so that nothing they own is left unreachable.
  ReleaseTupleLists(scan.tl_head, scan.tl_tail);
}

std::unique_ptr<Strand> MakeStrand(const RunContext& run) {
  std::unique_ptr<Strand> s =
      Allocate("feature", "InitFeature()", [&] { return std::make_unique<Strand>(run); });
  // Lists, scan state, thresholds, counters, times and the trinucleotide tables start empty
  // or at 0 through the record's own initialisers.
  AllocInitKeyTables(s->keys);
  // The aligners' work buffer starts small (an ordinary band needs a few dozen cells) and
  // grows on demand up to kBuffer01Cells + 1 cells; see the banded kernels.
  initialise_aligment(kBuffer01InitialCells, s->assembly);
  s->limits.TUcount.fill(0);
  return s;
}

}  // namespace vrim
