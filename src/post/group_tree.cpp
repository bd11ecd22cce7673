// The structures of a grouping pass: record lists (the queue Q and the lists of the tree
// entries), the AVL tree T keyed by end diagonal whose entries also form a key-ordered list,
// and the link tables. Records, entries and tables come from pools and return to them.
#include <algorithm>
#include <iterator>

#include "base/messages.h"
#include "base/shared_pool.h"
#include "post/group_internal.h"

namespace vrim {

namespace {

// Pools of every thread: the strands group on their own threads.
using RecordPoolOf = SharedPool<ProdAndCust>;
using TablePool = SharedPool<LinkTable>;
using EntryPool = SharedPool<TreeEntry>;

constexpr const char* kInsertDepthError =
    "* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\"";
constexpr const char* kDeleteDepthError =
    "* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\"";

int32_t Height(const TreeEntry* n) {
  return n ? n->height : 0;
}

// Trusts the heights stored in the children, so after relinking it has to run on the lower entry
// before the one above it.
void Update(TreeEntry* n) {
  n->height = 1 + std::max(Height(n->left), Height(n->right));
}

TreeEntry* RotateRight(TreeEntry* n) {
  TreeEntry* l = n->left;
  n->left = l->right;
  l->right = n;
  // n now hangs below l, so its height must be right before l's is computed from it.
  Update(n);
  Update(l);
  return l;
}

// A tree made without a path limit (zero-initialised) takes the default one.
int32_t PathMax(const RegroupTree* t) {
  return t->avl_path_max > 0 ? t->avl_path_max : GroupState{}.avl_path_max;
}

TreeEntry* RotateLeft(TreeEntry* n) {
  TreeEntry* r = n->right;
  n->right = r->left;
  r->left = n;
  Update(n);
  Update(r);
  return r;
}

// Restores the AVL property at n when its subtrees differ in height by two, and returns the new
// subtree root, which the caller must store in the parent link.
TreeEntry* Rebalance(TreeEntry* n) {
  Update(n);
  const int32_t bal = Height(n->left) - Height(n->right);
  if (bal > 1) {
    // An inner-heavy child needs a rotation of its own first: with 10 over 4 over 7, 4 is rotated
    // left so that 7 stands above it, then 10 is rotated right and 7 ends on top. Equal heights,
    // possible after a removal, must take the single rotation, as a double one could leave the
    // left side unbalanced.
    if (Height(n->left->left) < Height(n->left->right)) n->left = RotateLeft(n->left);
    return RotateRight(n);
  }
  if (bal < -1) {
    if (Height(n->right->right) < Height(n->right->left)) n->right = RotateRight(n->right);
    return RotateLeft(n);
  }
  return n;
}

// depth counts the entries on the search path so far.
TreeEntry* Insert(TreeEntry* n, int32_t key, TreeEntry** out, bool* created, int32_t depth,
                  int32_t path_max) {
  // Checked before the empty place is filled, so a new entry is bound by the limit too: with
  // path_max 3 it may land at depth 0, 1 or 2.
  if (depth >= path_max) FatalMessage(kInsertDepthError);
  if (!n) {
    TreeEntry* e = EntryPool::Get("n", "\"new_avl_node\"()");
    e->key = key;
    e->height = 1;
    *out = e;
    *created = true;
    return e;
  }
  if (key == n->key) {
    *out = n;
    return n;
  }
  if (key < n->key)
    n->left = Insert(n->left, key, out, created, depth + 1, path_max);
  else
    n->right = Insert(n->right, key, out, created, depth + 1, path_max);
  // Finding an existing key changes no height, so the path is rebalanced only after a creation.
  return *created ? Rebalance(n) : n;
}

// Detaches the smallest entry of the subtree and returns what remains. The links of *min are left
// stale; Remove overwrites them.
TreeEntry* RemoveMin(TreeEntry* n, TreeEntry** min, int32_t depth, int32_t path_max) {
  if (depth >= path_max) FatalMessage(kDeleteDepthError);
  if (!n->left) {
    *min = n;
    return n->right;
  }
  n->left = RemoveMin(n->left, min, depth + 1, path_max);
  return Rebalance(n);
}

// Unhooks the entry of key (known to be present) from the tree; the entry is not freed.
TreeEntry* Remove(TreeEntry* n, int32_t key, int32_t depth, int32_t path_max) {
  if (depth >= path_max) FatalMessage(kDeleteDepthError);
  if (key < n->key) {
    n->left = Remove(n->left, key, depth + 1, path_max);
  } else if (key > n->key) {
    n->right = Remove(n->right, key, depth + 1, path_max);
  } else {
    if (!n->left) return n->right;
    if (!n->right) return n->left;
    // The successor entry itself moves into the place of the removed one instead of having its
    // contents copied. Entry addresses therefore stay valid for the key-ordered list and for the
    // owner pointers of records, which point into an entry's list.
    TreeEntry* s = nullptr;
    TreeEntry* right = RemoveMin(n->right, &s, depth + 1, path_max);
    s->left = n->left;
    s->right = right;
    return Rebalance(s);
  }
  return Rebalance(n);
}

TreeEntry* Find(const RegroupTree* t, int32_t key) {
  TreeEntry* n = t->root;
  while (n && n->key != key) n = key < n->key ? n->left : n->right;
  return n;
}

// Recurses on the left and loops on the right; the right child and each next record are read
// before their holder goes back to its pool.
void FreeEntries(TreeEntry* n) {
  while (n) {
    FreeEntries(n->left);
    TreeEntry* r = n->right;
    for (ProdAndCust* p = n->list.first; p;) {
      ProdAndCust* nx = p->next;
      free_record(p);
      p = nx;
    }
    EntryPool::Put(n);
    n = r;
  }
}

void Unlink(RecordList* l, ProdAndCust* r) {
  if (r->prev)
    r->prev->next = r->next;
  else
    l->first = r->next;
  if (r->next)
    r->next->prev = r->prev;
  else
    l->last = r->prev;
  // Clearing owner is what lets the extract functions recognise a record that has already been
  // taken out.
  r->prev = r->next = nullptr;
  r->owner = nullptr;
}

// Links r into l before at (none: at the end).
void LinkBefore(RecordList* l, ProdAndCust* r, ProdAndCust* at) {
  r->owner = l;
  r->next = at;
  if (at) {
    r->prev = at->prev;
    if (at->prev)
      at->prev->next = r;
    else
      l->first = r;
    at->prev = r;
  } else {
    r->prev = l->last;
    if (l->last)
      l->last->next = r;
    else
      l->first = r;
    l->last = r;
  }
}

// Inserts r before the first record whose MA ends on the second sequence at or before r's.
void InsertSorted(RecordList* l, ProdAndCust* r) {
  const int32_t re = r->ma->end_R;
  ProdAndCust* at = l->first;
  while (at && at->ma->end_R > re) at = at->next;
  LinkBefore(l, r, at);
}

// Q's index forgets r, about to leave Q: the next record takes over its end when it shares it.
void ForgetEnd(RegroupQueue* q, ProdAndCust* r) {
  const int32_t re = r->ma->end_R;
  auto it = q->first_of_end.find(re);
  if (it == q->first_of_end.end() || it->second != r) return;
  if (r->next && r->next->ma->end_R == re)
    it->second = r->next;
  else
    q->first_of_end.erase(it);
}

}  // namespace

TreeEntry* tree_q_find_nearest(const RegroupTree* t, int32_t key) {
  TreeEntry* below = nullptr;
  TreeEntry* above = nullptr;
  for (TreeEntry* n = t->root; n;) {
    if (n->key == key) return n;
    if (n->key < key) {
      below = n;
      n = n->right;
    } else {
      above = n;
      n = n->left;
    }
  }
  // Prefers the next smaller key over a numerically closer larger one: with keys 3, 10 and 20,
  // searching 18 gives 10, and searching 1 gives 3. Either result is adjacent to the key in order,
  // as new_data needs; an empty tree gives none.
  return below ? below : above;
}

// A caller that needs the neighbour for new_data has to look it up before this call, since
// afterwards the search finds the new entry itself.
TreeEntry* tree_q_insert(RegroupTree* t, int32_t key, bool* created) {
  TreeEntry* out = nullptr;
  *created = false;
  t->root = Insert(t->root, key, &out, created, 0, PathMax(t));
  if (*created) ++t->count;
  return out;
}

ProdAndCust* new_data(TreeEntry* e, TreeEntry* nearest, MA* ma, ProdAndCust* link) {
  ProdAndCust* r = RecordPoolOf::Get("first", "\"new_data()\"()");
  r->ma = ma;
  r->queue = link;
  r->owner = &e->list;
  e->list.first = e->list.last = r;
  // Has to equal the key the entry was inserted under, or the tree order breaks.
  e->key = ma->end_L - ma->end_R;
  if (!nearest) {
    e->prev = e->next = nullptr;
  } else if (nearest->key < e->key) {
    e->prev = nearest;
    e->next = nearest->next;
    if (nearest->next) nearest->next->prev = e;
    nearest->next = e;
  } else {
    e->next = nearest;
    e->prev = nearest->prev;
    if (nearest->prev) nearest->prev->next = e;
    nearest->prev = e;
  }
  return r;
}

ProdAndCust* tree_q_delete(RegroupTree* t, MA* ma) {
  // The key is recomputed from the MA, so its ends must not have changed since its record was
  // entered.
  const int32_t key = ma->end_L - ma->end_R;
  TreeEntry* e = Find(t, key);
  if (!e) {
    ProtocolMessage("* Warning : \"tree_q_delete() searched element not found : data empty\"");
    return nullptr;
  }
  ProdAndCust* r = nullptr;
  for (ProdAndCust* p = e->list.last; p; p = p->prev) {
    if (p->ma == ma) {
      r = p;
      break;
    }
  }
  if (!r) {
    ProtocolMessage("* Warning : \"queue_extract_MA() : missing MA in the queue\"");
    return nullptr;
  }
  tree_q_remove_record(t, e, r);
  return r;
}

// The record stays with the caller, who frees it. When it was the last one, e is gone on return,
// so e's neighbours must be read beforehand.
void tree_q_remove_record(RegroupTree* t, TreeEntry* e, ProdAndCust* r) {
  Unlink(&e->list, r);
  if (e->list.first) return;
  t->root = Remove(t->root, e->key, 0, PathMax(t));
  --t->count;
  if (e->prev) e->prev->next = e->next;
  if (e->next) e->next->prev = e->prev;
  EntryPool::Put(e);
}

void tree_q_free_all(RegroupTree* t) {
  FreeEntries(t->root);
  t->root = nullptr;
  t->count = 0;
}

ProdAndCust* queue_push_and_sort_MA(RecordList* l, MA* ma, ProdAndCust* link) {
  ProdAndCust* r = RecordPoolOf::Get("new_list_MA", "\"queue_push_and_sort_MA\"()");
  r->ma = ma;
  r->queue = link;
  InsertSorted(l, r);
  return r;
}

ProdAndCust* regroup_queue_push(RegroupQueue* q, MA* ma) {
  ProdAndCust* r = RecordPoolOf::Get("new_list_MA", "\"queue_push_and_sort_MA\"()");
  r->ma = ma;
  r->queue = nullptr;
  // The list is ordered by end: the first record ending at or before ma is the first one of
  // the greatest end present that is not above ma's.
  const int32_t re = ma->end_R;
  // With ends 90, 70 and 40 present, pushing 70 finds 90 above and steps back to the first 70;
  // pushing 95 steps back to 90; pushing 30 finds 40, the smallest, and is appended at the end.
  auto above = q->first_of_end.upper_bound(re);
  ProdAndCust* at = above == q->first_of_end.begin() ? nullptr : std::prev(above)->second;
  LinkBefore(&q->list, r, at);
  // The new record stands ahead of those sharing its end, so it replaces them in the index.
  q->first_of_end[re] = r;
  return r;
}

bool regroup_queue_extract(RegroupQueue* q, ProdAndCust* r) {
  if (!r || r->owner != &q->list) {
    ProtocolMessage("* Warning : \"queue_extract_MA() : missing MA in the queue\"");
    return false;
  }
  ForgetEnd(q, r);
  Unlink(&q->list, r);
  return true;
}

// Takes the record with the smallest end_R, the oldest among equals, and hands it to the caller;
// an empty Q gives none without a warning.
ProdAndCust* regroup_queue_pop(RegroupQueue* q) {
  ProdAndCust* r = q->list.last;
  if (r) regroup_queue_extract(q, r);
  return r;
}

void regroup_queue_clear(RegroupQueue* q) {
  // Skips the upkeep of first_of_end for each record, as the whole index is dropped after the
  // loop.
  while (ProdAndCust* r = q->list.last) {
    Unlink(&q->list, r);
    free_record(r);
  }
  q->first_of_end.clear();
}

ProdAndCust* queue_extract_MA(RecordList* l, MA* ma) {
  for (ProdAndCust* r = l->last; r; r = r->prev) {
    if (r->ma == ma) {
      Unlink(l, r);
      return r;
    }
  }
  ProtocolMessage("* Warning : \"queue_extract_MA() : missing MA in the queue\"");
  return nullptr;
}

bool queue_extract_record(RecordList* l, ProdAndCust* r) {
  if (!r || r->owner != l) {
    ProtocolMessage("* Warning : \"queue_extract_MA() : missing MA in the queue\"");
    return false;
  }
  Unlink(l, r);
  return true;
}

ProdAndCust* queue_pop(RecordList* l) {
  ProdAndCust* r = l->last;
  if (r) Unlink(l, r);
  return r;
}

// Returns only the record itself; its customer and producer tables go back through free_table.
void free_record(ProdAndCust* r) {
  RecordPoolOf::Put(r);
}

LinkTable* new_table(const char* var, const char* fn) {
  return TablePool::Get(var, fn);
}

void free_table(LinkTable* t) {
  if (t) TablePool::Put(t);
}

// Returns false, with nothing changed, when the table is full and the score does not beat the last
// entry, so the caller must not record the opposite link then.
bool table_MA_insert(LinkTable* table, ProdAndCust* rec, int32_t score, ProdAndCust* owner) {
  int32_t i;
  ProdAndCust* replaced = nullptr;
  if (table->n < kLinkTableSize) {
    i = table->n++;
  } else {
    i = kLinkTableSize - 1;
    if (score <= table->score[i]) return false;
    replaced = table->rec[i];
  }
  // Moves lower scores down one place; equal ones stay ahead of the newcomer. Inserting 60 into
  // 90, 70, 50, 30 drops 30, shifts 50 and leaves 90, 70, 60, 50.
  while (i > 0 && table->score[i - 1] < score) {
    table->score[i] = table->score[i - 1];
    table->rec[i] = table->rec[i - 1];
    --i;
  }
  table->score[i] = score;
  table->rec[i] = rec;
  if (replaced) {
    // The replaced partner forgets the owner too, so that links stay symmetric.
    if (table == owner->producer) {
      if (replaced->customer) table_MA_delete(replaced->customer, owner);
    } else if (table == owner->customer) {
      if (replaced->producer) table_MA_delete(replaced->producer, owner);
    }
  }
  return true;
}

// Removes one direction of a link only; the partner's table is left as it is.
void table_MA_delete(LinkTable* table, ProdAndCust* rec) {
  int32_t i = 0;
  while (i < table->n && table->rec[i] != rec) ++i;
  if (i == table->n) {
    ProtocolMessage("* Warning : \"table_MA_delete() element not found\"");
    return;
  }
  // n is lowered first so that reading i + 1 stays within the old entries: deleting entry 1 of 4
  // copies 2 to 1 and 3 to 2, then stops.
  for (--table->n; i < table->n; ++i) {
    table->score[i] = table->score[i + 1];
    table->rec[i] = table->rec[i + 1];
  }
}

}  // namespace vrim
