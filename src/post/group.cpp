// Grouping of neighbouring MAs. Each pass walks one run of MAs of the same second-file chunk
// with a window on the second sequence: every MA is registered as a possible customer of the
// MAs already present that it could continue (window_linker); an MA whose end falls behind
// the window retires (window_deleter) and is then joined to its best customer when the two
// choose each other. Passes repeat with growing windows, so joined MAs can join further.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/messages.h"
#include "post/group_internal.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/sensitivity.h"

namespace vrim {

namespace {

// Tuple bounds: [end_R - size, end_R) on the second sequence, shifted by diag on the first.
inline int64_t TRe(const Tuple* t) {
  return t->end_R;
}
inline int64_t TRb(const Tuple* t) {
  return int64_t{t->end_R} - t->size;
}
inline int64_t TLe(const Tuple* t) {
  return int64_t{t->end_R} - t->diag;
}
inline int64_t TLb(const Tuple* t) {
  return TLe(t) - t->size;
}

inline int32_t EndDiagonal(const MA* m) {
  return m->end_L - m->end_R;
}

Tuple* WalkToLast(Tuple* t) {
  if (t)
    while (t->next) t = t->next;
  return t;
}

Tuple* LastTuple(const MA* ma) {
  if (!ma->last_tuple) return WalkToLast(ma->tuples);
  assert(ma->last_tuple == WalkToLast(ma->tuples));
  return ma->last_tuple;
}

// A tree record for ma in the entry of its end diagonal, linked to its queue record q.
ProdAndCust* AddTreeRecord(RegroupTree* tree, MA* ma, ProdAndCust* q) {
  const int32_t key = EndDiagonal(ma);
  TreeEntry* nearest = tree_q_find_nearest(tree, key);
  bool created = false;
  TreeEntry* e = tree_q_insert(tree, key, &created);
  ProdAndCust* x = created ? new_data(e, nearest, ma, q) : queue_push_and_sort_MA(&e->list, ma, q);
  x->last_tuple = LastTuple(ma);
  return x;
}

void FreeTreeRecord(ProdAndCust* x) {
  free_table(x->customer);
  free_table(x->producer);
  free_record(x);
}

// A snapshot of a table, for loops whose body may change the table itself.
struct Partners {
  int32_t n;
  ProdAndCust* rec[kLinkTableSize];
};

Partners Snapshot(const LinkTable* t, int32_t from) {
  Partners p{0, {}};
  for (int32_t i = from; i < t->n; ++i) p.rec[p.n++] = t->rec[i];
  return p;
}

// Removes every entry of rec from table, quietly.
void Purge(LinkTable* table, const ProdAndCust* rec) {
  int32_t k = 0;
  for (int32_t i = 0; i < table->n; ++i) {
    if (table->rec[i] == rec) continue;
    table->score[k] = table->score[i];
    table->rec[k] = table->rec[i];
    ++k;
  }
  table->n = k;
}

// x (record of the retiring MA A) absorbs c (record of its best customer B), with the splice
// of A's tuple sf onto B's tuple se.
void SpliceAndJoin(ProdAndCust* x, ProdAndCust* c, Tuple* sf, Tuple* se, const GroupStrand& f) {
  RegroupQueue* q = f.group->regroup_queue;
  RegroupTree* tree = f.group->regroup_tree;
  MA* a = x->ma;
  MA* b = c->ma;

  // Cut se from its start until it begins after sf on both sequences; its end stays.
  const int64_t cut = std::max({TLe(sf) - TLb(se), TRe(sf) - TRb(se), int64_t{0}});
  se->size -= static_cast<int32_t>(std::min<int64_t>(cut, se->size));

  FreeTupleChain(sf->next);
  for (Tuple* t = b->tuples; t != se;) {
    Tuple* nx = t->next;
    FreeTuple(t);
    t = nx;
  }
  sf->next = se;
  a->last_tuple = b->last_tuple ? b->last_tuple : WalkToLast(se);

  const int64_t bterm = join_term(*f.run->opt, a, b);

  tree_q_delete(tree, b);
  ProdAndCust* qb = c->queue;
  if (regroup_queue_extract(q, qb)) {
    if (qb->customer)
      ProtocolMessage("* Warning : \"window_deleter : list_MA_pac->customer is not empty\"");
    if (qb->producer)
      ProtocolMessage("* Warning : \"window_deleter : list_MA_pac->customer is not empty\"");
    free_table(qb->customer);
    free_table(qb->producer);
    free_record(qb);
  }
  c->queue = nullptr;
  f.counters->nb_align_linked += 1;
  b->tuples = nullptr;
  b->last_tuple = nullptr;

  a->score = static_cast<int32_t>(a->score + bterm + b->score);
  a->end_L = b->end_L;
  a->end_R = b->end_R;

  // Only the pair itself keeps its link: A leaves its other customers, B its other
  // producers (the tables of the pair are freed, so they are skipped here).
  const Partners others_of_a = Snapshot(x->customer, 1);
  for (int32_t i = 0; i < others_of_a.n; ++i)
    if (others_of_a.rec[i] != c) table_MA_delete(others_of_a.rec[i]->producer, x);
  const Partners others_of_b = Snapshot(c->producer, 1);
  for (int32_t i = 0; i < others_of_b.n; ++i)
    if (others_of_b.rec[i] != x) table_MA_delete(others_of_b.rec[i]->customer, c);
  free_table(x->customer);
  free_table(c->producer);
  x->customer = nullptr;
  c->producer = nullptr;

  // The joined MA: new records, B's customers and A's producers.
  ProdAndCust* qa = regroup_queue_push(q, a);
  ProdAndCust* n = AddTreeRecord(tree, a, qa);
  n->customer = c->customer;
  n->producer = x->producer;
  c->customer = nullptr;
  x->producer = nullptr;
  // Links between A and B themselves (possible after earlier joins) would point at the
  // records freed below.
  for (const ProdAndCust* gone : {x, c}) {
    Purge(n->customer, gone);
    Purge(n->producer, gone);
  }
  const Partners customers = Snapshot(n->customer, 0);
  for (int32_t i = 0; i < customers.n; ++i) {
    ProdAndCust* r = customers.rec[i];
    table_MA_delete(r->producer, c);
    table_MA_insert(r->producer, n, a->score, r);
  }
  const Partners producers = Snapshot(n->producer, 0);
  for (int32_t i = 0; i < producers.n; ++i) {
    ProdAndCust* r = producers.rec[i];
    table_MA_delete(r->customer, x);
    table_MA_insert(r->customer, n, a->score, r);
  }

  window_linker(n, f);
  free_record(x);
  free_record(c);
}

}  // namespace

int64_t join_term(const Options& opt, const MA* p, const MA* c) {
  const int64_t g = std::min(int64_t{c->begin_R} - p->end_R, int64_t{c->begin_L} - p->end_L);
  const int64_t shift =
      std::llabs((int64_t{c->begin_L} - c->begin_R) - (int64_t{p->end_L} - p->end_R));
  const int64_t fac = g >= 0 ? -int64_t{opt.gv_score_absmax} : 2 * int64_t{opt.gv_score_absmax};
  return opt.gp_gap_open + int64_t{opt.gp_gap_extend} * shift + fac * g;
}

bool find_splice_point(Tuple* a, Tuple* b, Tuple** f, Tuple** e) {
  Tuple* t = b;
  if (!a || !t) return false;
  auto ends_after = [t](const Tuple* y) { return TRe(y) > TRe(t) || TLe(y) > TLe(t); };
  auto follows = [](const Tuple* x, const Tuple* y) {
    return TRe(x) >= TRe(y) && TLe(x) >= TLe(y);
  };

  if (ends_after(a)) {
    for (Tuple* x = t; x; x = x->next) {
      if (follows(x, a)) {
        *f = a;
        *e = x;
        return true;
      }
    }
    return false;
  }

  Tuple* u = a;
  while (u->next && !ends_after(u->next)) u = u->next;
  int64_t best = 524288;
  bool found = false;
  Tuple* x = t;
  for (Tuple* y = u; y; y = y->next) {
    while (x && !follows(x, y)) x = x->next;
    if (!x) break;
    const int64_t gl = TLb(x) - TLe(y);
    const int64_t gr = TRb(x) - TRe(y);
    if (gl <= 0 || gr <= 0) {
      *f = y;
      *e = x;
      best = 0;
      found = true;
    } else if (gl * gr < best) {
      *f = y;
      *e = x;
      best = gl * gr;
      found = true;
    }
  }
  return found;
}

void window_linker(ProdAndCust* x, const GroupStrand& f) {
  const RegroupTree* tree = f.group->regroup_tree;
  MA* m = x->ma;
  const int64_t bd = int64_t{m->begin_L} - m->begin_R;
  // The diagonal window grows with the score the MA can spend on a shift; without an
  // extension cost a shift is free and the window has no bounds.
  const bool bounded = f.run->opt->gp_gap_extend != 0;
  int64_t lo = 0, hi = 0;
  if (bounded) {
    const int64_t a = int64_t{m->score} / -int64_t{f.run->opt->gp_gap_extend} +
                      int64_t{f.run->opt->gp_gap_open} / f.run->opt->gp_gap_extend;
    lo = bd - a - 1;
    hi = bd + a + 1;
  }
  auto outside = [&](const TreeEntry* e) { return bounded && (e->key < lo || e->key > hi); };

  const int64_t band = 2 * int64_t{f.run->gv_delta} + 1;
  const int64_t q = 131072 / band;
  const Tuple* t = m->tuples;

  TreeEntry* cur = tree_q_find_nearest(tree, EndDiagonal(m));
  TreeEntry* lower = cur;
  TreeEntry* upper = cur ? cur->next : nullptr;
  while (cur) {
    for (ProdAndCust* p = cur->list.first; p; p = p->next) {
      ++f.counters->nb_grouping_tests;
      const MA* pm = p->ma;
      if (pm == m) continue;
      if (std::llabs(int64_t{m->begin_R} - pm->end_R) >= q ||
          std::llabs(int64_t{m->begin_L} - pm->end_L) >= q)
        continue;
      const Tuple* u = p->last_tuple;
      if (!t || !u) continue;
      const int64_t area = (band + std::llabs(int64_t{t->diag} - u->diag)) *
                           std::min(TLb(t) - TLe(u), TRb(t) - TRe(u));
      if (area > 131072) continue;
      const int64_t d = int64_t{pm->score} + m->score + join_term(*f.run->opt, pm, m);
      if (d <= std::max(pm->score, m->score)) continue;
      const int32_t link = static_cast<int32_t>(d);
      if (table_MA_insert(p->customer, x, link, p) && !table_MA_insert(x->producer, p, link, x))
        table_MA_delete(p->customer, x);
    }
    if (cur == lower)
      lower = lower->prev;
    else
      upper = upper->next;
    if (lower && outside(lower)) lower = nullptr;
    if (upper && outside(upper)) upper = nullptr;
    if (lower && upper)
      cur = std::llabs(lower->key - bd) <= std::llabs(upper->key - bd) ? lower : upper;
    else
      cur = lower ? lower : upper;
  }
}

void window_deleter(int32_t limit, const GroupStrand& f) {
  RegroupQueue* q = f.group->regroup_queue;
  RegroupTree* tree = f.group->regroup_tree;
  while (q->list.last && q->list.last->ma->end_R < limit) {
    MA* a = q->list.last->ma;
    ProdAndCust* x = tree_q_delete(tree, a);
    free_record(regroup_queue_pop(q));
    if (!x) {
      ProtocolMessage("* Warning : \"window_deleter : missing list_MA_left in T \"");
      continue;
    }
    x->queue = nullptr;
    while (x->customer->n > 0) {
      ProdAndCust* c = x->customer->rec[0];
      if (c->producer->n == 0 || c->producer->rec[0] != x) {
        // The best customer prefers another producer: A gives up all its customers.
        const Partners all = Snapshot(x->customer, 0);
        for (int32_t i = 0; i < all.n; ++i) table_MA_delete(all.rec[i]->producer, x);
        break;
      }
      Tuple* sf = nullptr;
      Tuple* se = nullptr;
      if (!find_splice_point(a->tuples, c->ma->tuples, &sf, &se)) {
        table_MA_delete(x->customer, c);
        table_MA_delete(c->producer, x);
        continue;
      }
      // One join per call: the joined MA waits for a later call to retire.
      SpliceAndJoin(x, c, sf, se, f);
      return;
    }
    const Partners producers = Snapshot(x->producer, 0);
    for (int32_t i = 0; i < producers.n; ++i) table_MA_delete(producers.rec[i]->customer, x);
    FreeTreeRecord(x);
  }
}

void clear_tree(const GroupStrand& f) {
  RegroupQueue* q = f.group->regroup_queue;
  RegroupTree* tree = f.group->regroup_tree;
  while (tree->root) {
    TreeEntry* root = tree->root;
    ProdAndCust* r = root->list.last;
    ProdAndCust* qr = r->queue;
    if (qr && qr->owner == &q->list) {
      regroup_queue_extract(q, qr);
      free_record(qr);
    } else {
      ProtocolMessage("* Warning : \"clear_tree() : missing prod_and_cust in Q \"");
    }
    ProdAndCust* x = tree_q_delete(tree, r->ma);
    if (!x) {
      ProtocolMessage("* Warning : \"clear_tree() : missing prod_and_cust in T \"");
      tree_q_remove_record(tree, root, r);
      x = r;
    }
    FreeTreeRecord(x);
  }
}

MA* main_regroup(MA* before, MA* first, const GroupStrand& f) {
  RegroupQueue* q = f.group->regroup_queue;
  RegroupTree* tree = f.group->regroup_tree;
  // Fresh structures for the pass.
  regroup_queue_clear(q);
  tree_q_free_all(tree);
  f.group->window_limit = 0;

  const int32_t chunk = first ? first->chunk_R : 0;
  MA* m = first;
  for (; m && m->chunk_R == chunk; m = m->next) {
    ProdAndCust* qr = regroup_queue_push(q, m);
    ProdAndCust* x = AddTreeRecord(tree, m, qr);
    x->customer = new_table("l->customer", "\"main_regroup\"()");
    x->producer = new_table("l->producer", "\"main_regroup\"()");
    window_linker(x, f);
    const int32_t limit = m->begin_R - f.group->window_size;
    if (limit > f.group->window_limit) {
      f.group->window_limit = limit;
      window_deleter(limit, f);
    }
    f.counters->nb_align_postpros += 1;
  }
  MA* next_run = m;

  f.group->window_limit = f.run->gv_seq2->size;
  window_deleter(f.run->gv_seq2->size, f);
  clear_tree(f);
  regroup_queue_clear(q);

  // Absorbed MAs (left without tuples) leave the list.
  MA* prev = before;
  for (MA* a = first; a != next_run;) {
    MA* nx = a->next;
    if (!a->tuples) {
      if (prev)
        prev->next = nx;
      else
        f.list->list_MA_head = nx;
      FreeMA(a);
    } else {
      prev = a;
      f.list->list_MA_tail = a;
    }
    a = nx;
  }
  return next_run;
}

void regroup_MA_list(const GroupStrand& f) {
  if (!(f.run->opt->gp_win_coef > 1.0)) return;
  auto queue = std::make_unique<RegroupQueue>();
  auto tree = std::make_unique<RegroupTree>();
  tree->avl_path_max = f.group->avl_path_max;
  f.group->regroup_queue = queue.get();
  f.group->regroup_tree = tree.get();

  MA* before = nullptr;  // last MA of the previous run
  MA* first = f.list->list_MA_head;
  while (first) {
    const int32_t chunk = first->chunk_R;
    MA* next_run = nullptr;
    bool passed = false;
    for (int32_t w = f.run->opt->gp_win_min; w <= f.run->opt->gp_win_max;) {
      f.group->window_size = w;
      first = before ? before->next : f.list->list_MA_head;
      next_run = main_regroup(before, first, f);
      passed = true;
      const double grown = static_cast<double>(w) * f.run->opt->gp_win_coef;
      // The series ends when the next window would not fit a 32-bit int.
      if (!(grown < 2147483648.0)) break;
      const int32_t nw = static_cast<int32_t>(grown);
      if (nw == w) {
        if (w == INT32_MAX) break;
        w = w + 1;
      } else {
        w = nw;
      }
    }
    if (passed) {
      before = f.list->list_MA_tail;
    } else {
      MA* m = first;
      while (m->next && m->next->chunk_R == chunk) m = m->next;
      before = m;
      next_run = m->next;
    }
    first = next_run;
  }
  if (f.list->list_MA_tail) f.list->list_MA_tail->next = nullptr;

  f.group->regroup_queue = nullptr;
  f.group->regroup_tree = nullptr;
}

}  // namespace vrim
