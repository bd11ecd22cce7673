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
                       bl, br);
      ExtendEndQuick(run, first, el0, after_l, second, er0, after_r, opt.gp_xdrop, ext_end, el, er);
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

}  // namespace

int Assemble(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
             int32_t second_len, const AssemblyStrand& f) {
  const Walk w{chain,  first,       first_len,           second, second_len, f,
               *f.run, *f.run->opt, f.scan->first_offset};

restart:
  // The alignment under construction is H..P, always the first tuples of the chain.
  Tuple* H;
  while ((H = chain->tuples) != nullptr && w.Score(H) <= 0) FreeTuples(chain, nullptr, H, H);
  if (!H) return 0;
  {
    int32_t S = w.Score(H);
    int32_t prevS = 0;
    Tuple* P = H;
    Tuple* pp = nullptr;
    for (;;) {
      Tuple* N = P->next;
      if (!N) {
        if (!w.Emit(H, P, nullptr, S)) FreeTuples(chain, nullptr, H, P);
        return 0;
      }
      const int32_t sN = w.Score(N);
      const int32_t g = w.Join(P, N, sN);

      if (S + g + sN > std::max(S, sN)) {
        // Joining N pays; a later tuple close to P may pay better still.
        Tuple* before = N;
        Tuple* N2 = N->next;
        bool replace = false;
        for (; N2 && w.Near(P, N2); before = N2, N2 = N2->next) {
          const int32_t sN2 = w.Score(N2);
          if (sN2 <= sN) continue;
          const int32_t g2 = w.Join(P, N2, sN2);
          if (g2 + sN2 <= 0) continue;
          const int32_t g3 = w.Join(N, N2, sN2);
          if (g2 + sN2 > g + sN + g3 + sN2) {
            replace = true;
            break;
          }
        }
        if (replace) {
          if (!w.OrderKept(pp, P, N2)) goto restart;
          w.Resolve(P, N2);
          FreeTuples(chain, P, N, before);
          continue;
        }
        if (!w.OrderKept(pp, P, N)) goto restart;
        w.Resolve(P, N);
        pp = P;
        prevS = S;
        S = S + g + sN;
        P = N;
        continue;
      }

      // Dropping P in favour of N.
      if (pp && w.Near(pp, N)) {
        const int32_t g4 = w.Join(pp, N, sN);
        if (sN + prevS + g4 >= std::max(S, sN)) {
          if (!w.InOrder(pp, N)) {
            w.WarnOrder(pp, N);
            FreeTuples(chain, pp, P, P);
            goto restart;
          }
          w.Resolve(pp, N);
          FreeTuples(chain, pp, P, P);
          S = sN + prevS + g4;
          P = N;
          continue;
        }
      }

      // Skipping N.
      Tuple* N2 = N->next;
      if (N2 && w.Near(P, N2)) {
        const int32_t sN2 = w.Score(N2);
        const int32_t g5 = w.Join(P, N2, sN);
        if (S + sN2 + g5 >= std::max(S, sN2)) {
          if (!w.OrderKept(pp, P, N2)) goto restart;
          w.Resolve(P, N2);
          FreeTuples(chain, P, N, N);
          pp = P;
          prevS = S;
          S = S + sN2 + g5;
          P = N2;
          continue;
        }
      }

      // The alignment and N part ways.
      if (S > sN) {
        const bool kept = sN > f.limits->ungapped_threshold && w.Emit(N, N, P, sN);
        if (!kept) FreeTuples(chain, P, N, N);
      } else {
        const bool kept = S > f.limits->ungapped_threshold && w.Emit(H, P, nullptr, S);
        if (!kept) FreeTuples(chain, nullptr, H, P);
        H = P = N;
        S = sN;
        pp = nullptr;
      }
    }
  }
}

}  // namespace vrim
