// Working structures of the grouping stage: the records that stand for an MA in the queue Q
// and the tree T, their link tables, and the routines of one grouping pass.
#pragma once
#include <cstdint>
#include <map>

#include "post/group.h"

namespace vrim {

struct ProdAndCust;
struct RecordList;

inline constexpr int kLinkTableSize = 4;

// Up to four partners, in decreasing order of link score (entry 0 is the best).
struct LinkTable {
  int32_t n;
  int32_t score[kLinkTableSize];
  ProdAndCust* rec[kLinkTableSize];
};

// One MA in Q (queue record) or in an entry of T (tree record).
struct ProdAndCust {
  MA* ma;
  ProdAndCust* prev;
  ProdAndCust* next;
  RecordList* owner;    // list holding the record, none once it is taken out
  ProdAndCust* queue;   // tree record: the MA's queue record
  LinkTable* customer;  // tree record: MAs that may follow this one
  LinkTable* producer;  // tree record: MAs that may precede this one
  Tuple* last_tuple;    // tree record: last tuple of the MA's chain
};

// Records in decreasing order of the MAs' end_R.
struct RecordList {
  ProdAndCust* first;
  ProdAndCust* last;
};

// A key of T (an end diagonal, end_L - end_R) with the records of the MAs ending there.
struct TreeEntry {
  int32_t key;
  int32_t height;
  TreeEntry* left;
  TreeEntry* right;
  TreeEntry* prev;  // entry of the next smaller key
  TreeEntry* next;  // entry of the next larger key
  RecordList list;
};

// Q: the records of every MA present, in decreasing order of end_R, the newest first among
// equal ends. Dense MAs (repeats) keep thousands of records in Q, so the place of a new one
// is found through first_of_end, the first record of each end_R present, not by a walk.
struct RegroupQueue {
  RecordList list{};
  std::map<int32_t, ProdAndCust*> first_of_end;
};

struct RegroupTree {
  TreeEntry* root;
  int32_t count;
  int32_t avl_path_max;  // longest search path accepted (0: the default of GroupState)
};

// Tree operations.
TreeEntry* tree_q_find_nearest(const RegroupTree* t, int32_t key);
// The entry of key, made (empty, outside the key-ordered list) when absent.
TreeEntry* tree_q_insert(RegroupTree* t, int32_t key, bool* created);
// First record of a fresh entry; links the entry into the key-ordered list next to nearest.
ProdAndCust* new_data(TreeEntry* e, TreeEntry* nearest, MA* ma, ProdAndCust* link);
// Takes the MA's record out of the entry of its end diagonal (the entry goes when empty).
ProdAndCust* tree_q_delete(RegroupTree* t, MA* ma);
// Takes record r out of entry e of t (the entry goes when empty).
void tree_q_remove_record(RegroupTree* t, TreeEntry* e, ProdAndCust* r);
// Frees every entry and record left in the tree.
void tree_q_free_all(RegroupTree* t);

// Record lists.
ProdAndCust* queue_push_and_sort_MA(RecordList* l, MA* ma, ProdAndCust* link);
ProdAndCust* queue_extract_MA(RecordList* l, MA* ma);
// Unlinks a record known by address; warns as queue_extract_MA when it is not in l.
bool queue_extract_record(RecordList* l, ProdAndCust* r);
ProdAndCust* queue_pop(RecordList* l);
void free_record(ProdAndCust* r);

// Q's operations: the same places and warnings as the record-list operations above.
ProdAndCust* regroup_queue_push(RegroupQueue* q, MA* ma);
bool regroup_queue_extract(RegroupQueue* q, ProdAndCust* r);
ProdAndCust* regroup_queue_pop(RegroupQueue* q);
// Frees every record left in Q.
void regroup_queue_clear(RegroupQueue* q);

// Link tables.
LinkTable* new_table(const char* var, const char* fn);
void free_table(LinkTable* t);
bool table_MA_insert(LinkTable* table, ProdAndCust* rec, int32_t score, ProdAndCust* owner);
void table_MA_delete(LinkTable* table, ProdAndCust* rec);

// Cost of letting customer c continue producer p (negative).
int64_t join_term(const Options& opt, const MA* p, const MA* c);

// Splice point between the chains a (producer) and b (customer): f in a, e in b.
bool find_splice_point(Tuple* a, Tuple* b, Tuple** f, Tuple** e);

void window_linker(ProdAndCust* x, const GroupStrand& f);
void window_deleter(int32_t limit, const GroupStrand& f);
void clear_tree(const GroupStrand& f);

// One pass over the run starting at first (before is the MA ahead of it, or none); the
// grouping state's regroup_queue and regroup_tree must be set. Returns the next run's first MA.
MA* main_regroup(MA* before, MA* first, const GroupStrand& f);

}  // namespace vrim
