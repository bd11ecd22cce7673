/*
 * Prints each MA as a SAM record, the second file's sequences being queries along the first file's
 * forward strand. HeaderSam has to run before WriteSam: besides the header lines it leaves in
 * state.primary, one slot per second-file chunk, the MA that WriteSam then treats as primary. Both
 * build their columns with InterchangeForwardRows into the rows of the shared state, so the scores
 * compared for that choice are the ones written as AS.
 */
#include "output/sam.h"

#include <cctype>
#include <string>
#include <vector>

#include "output/interchange.h"
#include "output/ma_figures.h"
#include "output/output_options.h"
#include "output/result_filter.h"
#include "sequence/codes.h"

namespace vrim {

namespace {

// The letter a SAM reader compares: upper case, U read as T.
char CompareLetter(char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u == 'U' ? 'T' : u;
}

// '=' only for two equal letters that name one base (samtools counts N as a mismatch).
char ColumnOp(char first, char second) {
  if (first == '-') return 'I';
  if (second == '-') return 'D';
  const char a = CompareLetter(first);
  return a == CompareLetter(second) && a != 'N' ? '=' : 'X';
}

void AppendCount(std::string& out, long n, char op) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%ld%c", n, op);
  out += buf;
}

// The CIGAR between the clips, and its edit distance (X, I and D columns).
long AppendColumnsCigar(const AlignedRows& rows, std::string& cigar) {
  // Appends to cigar, so a leading clip already there stays in front. Rows ACG-T over ACTAT give
  // 2=1X1I1= and return 2 edits.
  const size_t n = rows.first.size();
  long edits = 0;
  size_t k = 0;
  while (k < n) {
    const char op = ColumnOp(rows.first[k], rows.second[k]);
    size_t e = k + 1;
    while (e < n && ColumnOp(rows.first[e], rows.second[e]) == op) ++e;
    AppendCount(cigar, static_cast<long>(e - k), op);
    if (op != '=') edits += static_cast<long>(e - k);
    k = e;
  }
  return edits;
}

// The whole query on the MA's strand, upper case.
void AppendWholeQuery(const MaFigures& f, std::string& seq) {
  const uint8_t* q = f.s2->data.data() + f.s2->chunkstart[f.cr];
  const long n = f.s2->chunksize[f.cr];
  for (long i = 0; i < n; ++i) {
    // Reading from the chunk's end and complementing each code gives the reverse complement, the
    // same direction as the second row of the columns.
    const uint8_t code = f.rev ? code_complement[q[n - 1 - i]] : q[i];
    seq += static_cast<char>(std::toupper(static_cast<unsigned char>(code_letters[code])));
  }
}

void AppendAlignedQuery(const AlignedRows& rows, std::string& seq) {
  for (char c : rows.second)
    if (c != '-') seq += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

void HeaderSam(FILE* out, const MA* head, const MA* end, const RunContext& run,
               OutputState& state) {
  const SeqData& s1 = *run.gv_seq1;
  const NameStyle names = InterchangeNames(*run.opt);
  std::fputs("@HD\tVN:1.6\tSO:unsorted\n", out);
  for (int32_t c = 0; c < s1.nbchunks; ++c)
    std::fprintf(out, "@SQ\tSN:%s\tLN:%ld\n", ChunkName(s1, c, names).c_str(),
                 long{s1.chunksize[c]});
  std::fputs("@PG\tID:vrim\tPN:vrim\n", out);
  // The primary record of a query is its best alignment by the score written (AS).
  state.primary.assign(static_cast<size_t>(run.gv_seq2->nbchunks), nullptr);
  std::vector<long> best_score(state.primary.size(), 0);
  for (const MA* ma = head; ma != end; ma = ma->next) {
    const size_t q = static_cast<size_t>(ma->chunk_R);
    // The columns are rebuilt for every MA because their score, not ma->score, is what the record
    // shows.
    const long score = InterchangeForwardRows(ComputeFigures(ma, run), state).score;
    // The first MA of a query takes the empty slot unconditionally; best_score means something
    // only once the slot is filled.
    if (state.primary[q] == nullptr ||
        RanksBefore(*ma, score, *state.primary[q], best_score[q], run)) {
      state.primary[q] = ma;
      best_score[q] = score;
    }
  }
}

void WriteSam(FILE* out, const MaFigures& f, OutputState& state) {
  const AlignedRows& rows = InterchangeForwardRows(f, state);
  // Compared by address, so f must be computed from the same MA object that HeaderSam walked over.
  const bool primary = state.primary[static_cast<size_t>(f.cr)] == f.ma;
  const long size2 = f.s2->chunksize[f.cr];
  // Clips follow the strand written. With size2 100, bR 10 and eR 40, a forward MA has 10 letters
  // before and 60 after; a reverse one has 60 before and 10 after.
  const long lead = f.rev ? size2 - f.eR : f.bR;
  const long trail = f.rev ? f.bR : size2 - f.eR;
  const char clip = primary ? 'S' : 'H';
  std::string cigar;
  if (lead > 0) AppendCount(cigar, lead, clip);
  const long edits = AppendColumnsCigar(rows, cigar);
  if (trail > 0) AppendCount(cigar, trail, clip);
  std::string seq;
  if (primary)
    AppendWholeQuery(f, seq);
  else
    AppendAlignedQuery(rows, seq);
  // The two bits combine: a reverse supplementary record gets 2064.
  const int flag = (f.rev ? 16 : 0) | (primary ? 0 : 2048);
  std::fprintf(out, "%s\t%d\t%s\t%ld\t255\t%s\t*\t0\t0\t%s\t*\tNM:i:%ld\tAS:i:%ld\tZE:f:%.3g\n",
               InterchangeSecondName(f), flag, InterchangeFirstName(f), f.fwd_begin_L + 1,
               cigar.c_str(), seq.c_str(), edits, rows.score, f.evalue);
}

}  // namespace vrim
