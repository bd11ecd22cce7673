#include "output/interchange.h"

#include <algorithm>
#include <string>

#include "output/blast6_fields.h"
#include "output/columns.h"
#include "output/ma_figures.h"
#include "output/number_forms.h"
#include "output/sam.h"
#include "sequence/codes.h"

namespace vrim {

const char* const kInterchangeNames[] = {"blast6", "bed6", "bedpe", "paf", "maf", "sam", nullptr};

const char* InterchangeFirstName(const MaFigures& f) {
  return ChunkName(*f.s1, f.cl, InterchangeNames(*f.run->opt)).c_str();
}
const char* InterchangeSecondName(const MaFigures& f) {
  return ChunkName(*f.s2, f.cr, InterchangeNames(*f.run->opt)).c_str();
}

// The columns in the first file's forward orientation: a reverse MA's rows are turned
// round, its first row then shows the forward letters and its second the complement.
AlignedRows& InterchangeForwardRows(const MaFigures& f, OutputState& state) {
  AlignedRows& rows = state.rows;
  CollectColumns(f.first_text, f.second_text, f.ma, *state.core, *f.run, rows);
  if (!f.rev) return rows;
  ReverseComplementRow(rows.first);
  ReverseComplementRow(rows.second);
  // Letters as the file holds them (a U, complemented twice, would come back as T).
  const uint8_t* fwd = f.s1->data.data() + f.s1->chunkstart[f.cl] + f.fwd_begin_L;
  for (char& c : rows.first)
    if (c != '-') c = code_letters[*fwd++];
  return rows;
}

namespace {

const char* FirstName(const MaFigures& f) {
  return InterchangeFirstName(f);
}
const char* SecondName(const MaFigures& f) {
  return InterchangeSecondName(f);
}
AlignedRows& ForwardRows(const MaFigures& f, OutputState& state) {
  return InterchangeForwardRows(f, state);
}

// blastn -outfmt 6, the first file as query: a reverse MA's subject range runs downwards.
// The gap openings are those of the columns (the other figures are the -d 2 table's).
void WriteBlast6(FILE* out, const MaFigures& f, OutputState& state) {
  const long gap_openings = InterchangeForwardRows(f, state).gap_openings;
  char evalue[32];
  char bits[32];
  FormatBlastEvalue(f.evalue, evalue, sizeof evalue);
  FormatBlastBitScore(f.bitscore, bits, sizeof bits);
  const long s_start = f.rev ? f.eR : f.bR + 1;
  const long s_end = f.rev ? f.bR + 1 : f.eR;
  std::fprintf(out, "%s\t%s\t%.3f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%s\t%s\n", FirstName(f),
               SecondName(f), f.identity, f.align_len(), f.mismatches, gap_openings,
               f.fwd_begin_L + 1, f.fwd_end_L, s_start, s_end, evalue, bits);
}

void WriteBed6(FILE* out, const MaFigures& f, OutputState&) {
  std::fprintf(out, "%s\t%ld\t%ld\t%s:%ld-%ld\t%ld\t%c\n", FirstName(f), f.fwd_begin_L, f.fwd_end_L,
               SecondName(f), f.bR, f.eR, BedScore(f.bitscore), f.rev ? '-' : '+');
}

void WriteBedpe(FILE* out, const MaFigures& f, OutputState&) {
  std::fprintf(out, "%s\t%ld\t%ld\t%s\t%ld\t%ld\t.\t%ld\t+\t%c\n", FirstName(f), f.fwd_begin_L,
               f.fwd_end_L, SecondName(f), f.bR, f.eR, BedScore(f.bitscore), f.rev ? '-' : '+');
}

// CIGAR of rows, the first file as target: I for a second-file letter alone, D for a
// first-file letter alone.
void WriteCigar(FILE* out, const AlignedRows& rows) {
  const size_t n = rows.first.size();
  size_t k = 0;
  while (k < n) {
    const auto op = [&rows](size_t i) {
      return rows.first[i] == '-' ? 'I' : (rows.second[i] == '-' ? 'D' : 'M');
    };
    const char o = op(k);
    size_t e = k + 1;
    while (e < n && op(e) == o) ++e;
    std::fprintf(out, "%ld%c", static_cast<long>(e - k), o);
    k = e;
  }
}

// PAF as minimap2 writes it for `minimap2 first second`: the second file is the query, the
// first the target, both ranges on the forward strand.
void WritePaf(FILE* out, const MaFigures& f, OutputState& state) {
  const AlignedRows& rows = ForwardRows(f, state);
  std::fprintf(out, "%s\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t255\tAS:i:%ld\tcg:Z:",
               SecondName(f), long{f.s2->chunksize[f.cr]}, f.bR, f.eR, f.rev ? '-' : '+',
               FirstName(f), f.S, f.fwd_begin_L, f.fwd_end_L, f.identical_pairs(), f.align_len(),
               rows.score);
  WriteCigar(out, rows);
  std::fprintf(out, "\tZE:f:%.3g\n", f.evalue);
}

void HeaderMaf(FILE* out, const MA*, const MA*, const RunContext&, OutputState&) {
  std::fputs("##maf version=1 scoring=vrim\n\n", out);
}

// One block: the first file's line on its forward strand, the second file's line on the
// MA's strand, whose start then counts from the end of the chunk as MAF defines it.
void WriteMaf(FILE* out, const MaFigures& f, OutputState& state) {
  const AlignedRows& rows = ForwardRows(f, state);
  const long size2 = f.s2->chunksize[f.cr];
  const long start2 = f.rev ? size2 - f.eR : f.bR;
  const std::string name1 = FirstName(f);
  const std::string name2 = SecondName(f);
  const int nw = static_cast<int>(std::max(name1.size(), name2.size()));
  char a[24], b[24], c[24], d[24];
  const int sw = std::max(std::snprintf(a, sizeof a, "%ld", f.fwd_begin_L),
                          std::snprintf(b, sizeof b, "%ld", start2));
  const int zw = std::max(std::snprintf(c, sizeof c, "%ld", f.lenL),
                          std::snprintf(d, sizeof d, "%ld", f.lenR));
  std::fprintf(out, "a score=%ld E=%.3g\n", rows.score, f.evalue);
  std::fprintf(out, "s %-*s %*ld %*ld + %ld %s\n", nw, name1.c_str(), sw, f.fwd_begin_L, zw, f.lenL,
               f.S, rows.first.c_str());
  std::fprintf(out, "s %-*s %*ld %*ld %c %ld %s\n\n", nw, name2.c_str(), sw, start2, zw, f.lenR,
               f.rev ? '-' : '+', size2, rows.second.c_str());
}

// Indexed by InterchangeFormat.
const FormatWriter kInterchangeWriters[] = {
    {nullptr, nullptr},  {nullptr, WriteBlast6}, {nullptr, WriteBed6},  {nullptr, WriteBedpe},
    {nullptr, WritePaf}, {HeaderMaf, WriteMaf},  {HeaderSam, WriteSam},
};

// blast6 with the columns --format named.
const FormatWriter kBlast6FieldsWriter = {nullptr, WriteBlast6Fields};

}  // namespace

const FormatWriter& InterchangeWriter(InterchangeFormat format, const Options& opt) {
  if (format == InterchangeFormat::kBlast6 && !opt.gp_output_options.blast6_fields.empty())
    return kBlast6FieldsWriter;
  return kInterchangeWriters[static_cast<int32_t>(format)];
}

}  // namespace vrim
