/*
 * Turns a user's list of column keywords into field codes, and later prints one tab-separated line
 * per MA from those codes. Parsing and printing meet in the run's options: the writer takes its
 * columns from blast6_fields there and prints them in that order. Most values come straight from
 * the MA's figures, but the gap openings and the two letter rows come from the recomputed
 * alignment rows. Positions are held zero-based with an exclusive end, so a start gains 1 when
 * printed and an end is printed as it is.
 */
#include "output/blast6_fields.h"

#include <cstring>
#include <sstream>

#include "output/interchange.h"
#include "output/ma_figures.h"
#include "output/number_forms.h"
#include "output/output_options.h"

namespace vrim {

namespace {

struct FieldName {
  const char* name;
  Blast6Field field;
};

// Row order matters for the first twelve rows only, because "std" copies them by position. A new
// keyword belongs after them, and it also needs a case in WriteField, which has no default.
const FieldName kFieldNames[] = {
    {"qseqid", Blast6Field::kQseqid},     {"sseqid", Blast6Field::kSseqid},
    {"pident", Blast6Field::kPident},     {"length", Blast6Field::kLength},
    {"mismatch", Blast6Field::kMismatch}, {"gapopen", Blast6Field::kGapopen},
    {"qstart", Blast6Field::kQstart},     {"qend", Blast6Field::kQend},
    {"sstart", Blast6Field::kSstart},     {"send", Blast6Field::kSend},
    {"evalue", Blast6Field::kEvalue},     {"bitscore", Blast6Field::kBitscore},
    {"qlen", Blast6Field::kQlen},         {"slen", Blast6Field::kSlen},
    {"qcovhsp", Blast6Field::kQcovhsp},   {"scovhsp", Blast6Field::kScovhsp},
    {"nident", Blast6Field::kNident},     {"positive", Blast6Field::kPositive},
    {"gaps", Blast6Field::kGaps},         {"qseq", Blast6Field::kQseq},
    {"sseq", Blast6Field::kSseq},         {"sstrand", Blast6Field::kSstrand},
};
constexpr int kStandardFields = 12;  // the first rows of kFieldNames, in blastn's order

void WriteField(FILE* out, Blast6Field field, const MaFigures& f, const AlignedRows& rows) {
  char buf[32];
  switch (field) {
    case Blast6Field::kQseqid:
      std::fputs(InterchangeFirstName(f), out);
      break;
    case Blast6Field::kSseqid:
      std::fputs(InterchangeSecondName(f), out);
      break;
    case Blast6Field::kPident:
      std::fprintf(out, "%.3f", f.identity);
      break;
    case Blast6Field::kLength:
      std::fprintf(out, "%ld", f.align_len());
      break;
    case Blast6Field::kMismatch:
      std::fprintf(out, "%ld", f.mismatches);
      break;
    case Blast6Field::kGapopen:
      std::fprintf(out, "%ld", rows.gap_openings);
      break;
    case Blast6Field::kQstart:
      std::fprintf(out, "%ld", f.fwd_begin_L + 1);
      break;
    case Blast6Field::kQend:
      std::fprintf(out, "%ld", f.fwd_end_L);
      break;
    // For a reverse MA the subject range is turned round while the query range stays ascending.
    // With bR = 99 and eR = 150, a forward MA prints 100 and 150, a reverse one 150 and 100.
    case Blast6Field::kSstart:
      std::fprintf(out, "%ld", f.rev ? f.eR : f.bR + 1);
      break;
    case Blast6Field::kSend:
      std::fprintf(out, "%ld", f.rev ? f.bR + 1 : f.eR);
      break;
    case Blast6Field::kEvalue:
      FormatBlastEvalue(f.evalue, buf, sizeof buf);
      std::fputs(buf, out);
      break;
    case Blast6Field::kBitscore:
      FormatBlastBitScore(f.bitscore, buf, sizeof buf);
      std::fputs(buf, out);
      break;
    case Blast6Field::kQlen:
      std::fprintf(out, "%ld", f.S);
      break;
    case Blast6Field::kSlen:
      std::fprintf(out, "%ld", long{f.s2->chunksize[f.cr]});
      break;
    case Blast6Field::kQcovhsp:
      std::fprintf(out, "%ld", CoveragePercent(f.lenL, f.S));
      break;
    case Blast6Field::kScovhsp:
      std::fprintf(out, "%ld", CoveragePercent(f.lenR, long{f.s2->chunksize[f.cr]}));
      break;
    case Blast6Field::kNident:
    case Blast6Field::kPositive:  // nucleotides: a positive pair is an identical one
      std::fprintf(out, "%ld", f.identical_pairs());
      break;
    case Blast6Field::kGaps:  // gap columns
      std::fprintf(out, "%ld", f.gap_cols);
      break;
    case Blast6Field::kQseq:
      std::fputs(rows.first.c_str(), out);
      break;
    case Blast6Field::kSseq:
      std::fputs(rows.second.c_str(), out);
      break;
    case Blast6Field::kSstrand:
      std::fputs(f.rev ? "minus" : "plus", out);
      break;
  }
}

}  // namespace

// Keywords are kept in the order given and repeats are kept too, so "std qlen" yields 13 columns
// and "qlen qlen" two. On an unknown word, fields still holds what was read before it, so callers
// must go by the return value.
bool ParseBlast6Fields(const std::string& words, std::vector<Blast6Field>& fields,
                       std::string& bad) {
  fields.clear();
  std::istringstream in(words);
  std::string word;
  while (in >> word) {
    if (word == "std") {
      for (int k = 0; k < kStandardFields; ++k) fields.push_back(kFieldNames[k].field);
      // "std" is not a row of the table, so the lookup below would reject it.
      continue;
    }
    bool known = false;
    for (const FieldName& n : kFieldNames) {
      if (word == n.name) {
        fields.push_back(n.field);
        known = true;
        break;
      }
    }
    if (!known) {
      bad = word;
      return false;
    }
  }
  bad.clear();
  return !fields.empty();
}

void WriteBlast6Fields(FILE* out, const MaFigures& f, OutputState& state) {
  const std::vector<Blast6Field>& fields = f.run->opt->gp_output_options.blast6_fields;
  // Fetched once per line, before the loop, whichever columns were chosen; all fields of the line
  // share these rows.
  const AlignedRows& rows = InterchangeForwardRows(f, state);
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) std::fputc('\t', out);
    WriteField(out, fields[k], f, rows);
  }
  std::fputc('\n', out);
}

// Adding 0.5 before the cast rounds to the nearest whole percent: 2 of 3 gives 67.17 and so 67. A
// total of zero or less counts as fully covered, which also keeps the division away from zero.
long CoveragePercent(long covered, long total) {
  if (total <= 0 || covered >= total) return 100;
  const long rounded = static_cast<long>(100.0 * static_cast<double>(covered) / total + 0.5);
  // Partial cover can still round up to 100: 995 of 1000 gives 99.5 + 0.5 = 100, which is held at
  // 99 here.
  return rounded < 99 ? rounded : 99;
}

}  // namespace vrim
