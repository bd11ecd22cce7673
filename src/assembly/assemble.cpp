// Assembly of one chain of tuples into MAs: the chain walk that joins, drops, skips or
// parts tuples, the overlap resolution between joined tuples, and the emission of a closed
// alignment with its end extensions and its score and entropy tests.
#include "assembly/assemble.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "assembly/kernels.h"
#include "base/int_table.h"
#include "base/messages.h"
#include "search/scan.h"

namespace vrim {

namespace {

struct Walk {
  TupleList* chain;
  const uint8_t* first;
  int32_t first_len;
  const uint8_t* second;
  int32_t second_len;
  const AssemblyStrand& f;
  const RunContext& run;
  const Options& opt;
  int32_t off;

  int32_t EndR(const Tuple* t) const { return t->end_R; }
  int32_t BeginR(const Tuple* t) const { return t->end_R - t->size; }
  int32_t EndL(const Tuple* t) const { return t->end_R - t->diag + off; }
  int32_t BeginL(const Tuple* t) const { return EndL(t) - t->size; }
  int32_t GapL(const Tuple* a, const Tuple* b) const { return BeginL(b) - EndL(a); }
  int32_t GapR(const Tuple* a, const Tuple* b) const { return BeginR(b) - EndR(a); }
  bool Near(const Tuple* a, const Tuple* b) const {
    return GapL(a, b) <= run.gv_rho && GapR(a, b) <= run.gv_rho;
  }

  int32_t Score(const Tuple* t) const {
    return SegmentScore(run, first, BeginL(t), second, BeginR(t), t->size);
  }

  // Value of the gap between a and b: a banded global alignment of the two gap regions, or
  // a fixed cost that grows with the overlap when they overlap on either sequence.
  int32_t Join(const Tuple* a, const Tuple* b, int32_t x) const {
    const int32_t gl = GapL(a, b);
    const int32_t gr = GapR(a, b);
    if (gl >= 0 && gr >= 0)
      return GapAlign(run, first, EndL(a), gl, second, EndR(a), gr, opt.gp_xdrop + x, f.state);
    const int64_t v = std::llabs(static_cast<int64_t>(gl) - gr) * opt.gp_gap_extend +
                      static_cast<int64_t>(std::min(gl, gr)) * opt.gv_score_absmax +
                      opt.gp_gap_open;
    return static_cast<int32_t>(std::max<int64_t>(v, ALIGN_MINUS_INF));
  }

  // b must not end before a begins, on either sequence.
  bool InOrder(const Tuple* a, const Tuple* b) const {
    return EndR(b) >= BeginR(a) && EndL(b) >= BeginL(a);
  }

  // Cuts both tuples back so that they no longer overlap; b keeps its end.
  void Resolve(Tuple* a, Tuple* b) const {
    const int32_t dl = EndL(a) - BeginL(b);
    const int32_t dr = EndR(a) - BeginR(b);
    if (dl <= 0 && dr <= 0) return;
    const int32_t v = std::max({dl, dr, opt.gp_motif_span_min});
    b->size = std::max(0, b->size - v);
    a->size -= v;
    a->end_R -= v;
    if (a->size < 0) {
      a->end_R -= a->size;
      a->size = 0;
    }
  }

  void WarnOrder(const Tuple* a, const Tuple* b) const {
    ProtocolMessage("* Warning : \"negative gap size in RESOLVE_OVERLAPS\"");
    PrintTuple(a);
    PrintTuple(b);
    std::fflush(nullptr);
  }

  // Order check of p followed by b; when it fails, the warning and the removal of a tuple
  // (the walk then restarts).
  bool OrderKept(Tuple* pp, Tuple* p, const Tuple* b) const {
    if (InOrder(p, b)) return true;
    WarnOrder(p, b);
    RemoveAfterWarning(pp, p, b);
    return false;
  }

  // After a failed order check between p and a later tuple b: drops p when it has a
  // predecessor pp in the alignment and is not longer than b, otherwise p's successor.
  void RemoveAfterWarning(Tuple* pp, Tuple* p, const Tuple* b) const {
    if (pp && p->size <= b->size)
      FreeTuples(chain, pp, p, p);
    else
      FreeTuples(chain, p, p->next, p->next);
  }

  // Closes the alignment first..last of score s; on success the tuples move into a new MA.
  bool Emit(Tuple* head, Tuple* last, Tuple* previous, int32_t s) const {
    const int32_t k = run.gv_rho_delta_1;
    const int32_t bl0 = BeginL(head);
    const int32_t br0 = BeginR(head);
    const int32_t el0 = EndL(last);
    const int32_t er0 = EndR(last);
    const int32_t rest_l = std::max(0, first_len - el0);
    const int32_t rest_r = std::max(0, second_len - er0);
    const int32_t before_l = std::min(bl0, k);
    const int32_t before_r = std::min(br0, k);
    const int32_t after_l = std::min(rest_l, k);
    const int32_t after_r = std::min(rest_r, k);
    const bool border = bl0 < k || br0 < k || rest_l < k || rest_r < k;

    int32_t ext_begin = 0;
    int32_t ext_end = 0;
    int32_t bl = bl0, br = br0, el = el0, er = er0;
    if (border) {
      ExtendBeginBanded(run, first, bl0, before_l, second, br0, before_r, opt.gp_xdrop, ext_begin,
                        bl, br, f.state);
      ExtendEndBanded(run, first, el0, after_l, second, er0, after_r, opt.gp_xdrop, ext_end, el, er,
                      f.state);
    } else {
      ExtendBeginQuick(run, first, bl0, before_l, second, br0, before_r, opt.gp_xdrop, ext_begin,
                       bl, br, f.state);
      ExtendEndQuick(run, first, el0, after_l, second, er0, after_r, opt.gp_xdrop, ext_end, el, er,
                     f.state);
    }

    const int32_t total = ext_begin + s + ext_end;
    UpdateTUcount(opt, *f.limits, total);
    if (total <= f.limits->ungapped_threshold) return false;
    const double e1 = TrinucEntropy(first, bl, el - bl);
    if (!(e1 > opt.gp_entropy)) return false;
    const double e2 = TrinucEntropy(second, br, er - br);
    if (!(e2 > opt.gp_entropy)) return false;

    int32_t score = s;
    if (!border) {
      // The cheap extensions only decided; the kept MA gets the gapped ones.
      ext_begin = ext_end = 0;
      bl = bl0, br = br0, el = el0, er = er0;
      ExtendBeginBanded(run, first, bl0, before_l, second, br0, before_r, opt.gp_xdrop, ext_begin,
                        bl, br, f.state);
      ExtendEndBanded(run, first, el0, after_l, second, er0, after_r, opt.gp_xdrop, ext_end, el, er,
                      f.state);
      score = s + ext_begin + ext_end;
    }
    CreateMA(bl, br, el, er, ext_begin, ext_end, chain, previous, head, last, score,
             std::min(e1, e2), *f.scan, *f.state, *f.counters);
    return true;
  }
};

// What one step of the walk did with the tuple N that follows the alignment's last tuple.
enum class Outcome {
  kNotTaken,  // the rule did not apply; the next rule is tried
  kTaken,     // the alignment or the chain changed; the walk goes on with the new last tuple
  kRestart,   // an order warning removed a tuple; the walk starts again from the chain's head
  kDone,      // the chain is used up
};

// The alignment under construction: head..last, always the first tuples of the chain, of
// score S; before_last is the tuple before last (null when last is the head) and prevS the
// score the alignment had when it ended there.
struct Build {
  Tuple* head;
  Tuple* last;
  Tuple* before_last;
  int32_t S;
  int32_t prevS;
};

// The alignment grows by tuple n, which adds gain to its score.
void Append(Build& b, Tuple* n, int32_t gain) {
  b.before_last = b.last;
  b.prevS = b.S;
  b.S += gain;
  b.last = n;
}

// Joining N pays; a later tuple close to the last one may pay better still and replaces N.
Outcome TryJoin(const Walk& w, Build& b, Tuple* N, int32_t sN) {
  const int32_t g = w.Join(b.last, N, sN);
  if (!(b.S + g + sN > std::max(b.S, sN))) return Outcome::kNotTaken;
  Tuple* P = b.last;
  Tuple* before = N;
  for (Tuple* N2 = N->next; N2 && w.Near(P, N2); before = N2, N2 = N2->next) {
    const int32_t sN2 = w.Score(N2);
    if (sN2 <= sN) continue;
    const int32_t g2 = w.Join(P, N2, sN2);
    if (g2 + sN2 <= 0) continue;
    const int32_t g3 = w.Join(N, N2, sN2);
    if (g2 + sN2 > g + sN + g3 + sN2) {
      if (!w.OrderKept(b.before_last, P, N2)) return Outcome::kRestart;
      w.Resolve(P, N2);
      FreeTuples(w.chain, P, N, before);
      return Outcome::kTaken;
    }
  }
  if (!w.OrderKept(b.before_last, P, N)) return Outcome::kRestart;
  w.Resolve(P, N);
  Append(b, N, g + sN);
  return Outcome::kTaken;
}

// Dropping the last tuple in favour of N, joined to the tuple before it.
Outcome TryDropLast(const Walk& w, Build& b, Tuple* N, int32_t sN) {
  Tuple* pp = b.before_last;
  if (!pp || !w.Near(pp, N)) return Outcome::kNotTaken;
  const int32_t g4 = w.Join(pp, N, sN);
  if (!(sN + b.prevS + g4 >= std::max(b.S, sN))) return Outcome::kNotTaken;
  if (!w.InOrder(pp, N)) {
    w.WarnOrder(pp, N);
    FreeTuples(w.chain, pp, b.last, b.last);
    return Outcome::kRestart;
  }
  w.Resolve(pp, N);
  FreeTuples(w.chain, pp, b.last, b.last);
  b.S = sN + b.prevS + g4;
  b.last = N;
  return Outcome::kTaken;
}

// Skipping N for the tuple after it.
Outcome TrySkip(const Walk& w, Build& b, Tuple* N, int32_t sN) {
  Tuple* P = b.last;
  Tuple* N2 = N->next;
  if (!N2 || !w.Near(P, N2)) return Outcome::kNotTaken;
  const int32_t sN2 = w.Score(N2);
  const int32_t g5 = w.Join(P, N2, sN);
  if (!(b.S + sN2 + g5 >= std::max(b.S, sN2))) return Outcome::kNotTaken;
  if (!w.OrderKept(b.before_last, P, N2)) return Outcome::kRestart;
  w.Resolve(P, N2);
  FreeTuples(w.chain, P, N, N);
  Append(b, N2, sN2 + g5);
  return Outcome::kTaken;
}

// The alignment and N part ways: the weaker of the two is emitted on its own (or freed) and
// the walk goes on with the stronger.
void Part(const Walk& w, Build& b, Tuple* N, int32_t sN) {
  const int32_t threshold = w.f.limits->ungapped_threshold;
  if (b.S > sN) {
    const bool kept = sN > threshold && w.Emit(N, N, b.last, sN);
    if (!kept) FreeTuples(w.chain, b.last, N, N);
    return;
  }
  const bool kept = b.S > threshold && w.Emit(b.head, b.last, nullptr, b.S);
  if (!kept) FreeTuples(w.chain, nullptr, b.head, b.last);
  b = Build{N, N, nullptr, sN, 0};
}

// One pass of the walk from the chain's head: leading tuples that do not score are freed,
// then each following tuple is joined, replaces the last one, is skipped, or parts from the
// alignment, until the chain ends and the last alignment is emitted (kDone) or an order
// warning sends the walk back to the head (kRestart).
Outcome WalkFromHead(const Walk& w) {
  TupleList* chain = w.chain;
  Tuple* H;
  int32_t sH = 0;
  while ((H = chain->tuples) != nullptr && (sH = w.Score(H)) <= 0) FreeTuples(chain, nullptr, H, H);
  if (!H) return Outcome::kDone;
  Build b{H, H, nullptr, sH, 0};
  for (;;) {
    Tuple* N = b.last->next;
    if (!N) {
      if (!w.Emit(b.head, b.last, nullptr, b.S)) FreeTuples(chain, nullptr, b.head, b.last);
      return Outcome::kDone;
    }
    const int32_t sN = w.Score(N);
    Outcome o = TryJoin(w, b, N, sN);
    if (o == Outcome::kNotTaken) o = TryDropLast(w, b, N, sN);
    if (o == Outcome::kNotTaken) o = TrySkip(w, b, N, sN);
    if (o == Outcome::kNotTaken) Part(w, b, N, sN);
    if (o == Outcome::kRestart) return o;
  }
}

}  // namespace

int Assemble(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
             int32_t second_len, const AssemblyStrand& f) {
  const Walk w{chain,  first,       first_len,           second, second_len, f,
               *f.run, *f.run->opt, f.scan->first_offset};
  while (WalkFromHead(w) == Outcome::kRestart) {
  }
  return 0;
}

}  // namespace vrim
