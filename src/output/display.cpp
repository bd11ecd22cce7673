// The output driver: writes the result list in the -d format or an interchange format.
#include "output/display.h"

#include <cerrno>
#include <cstdio>

#include "output/interchange.h"
#include "output/ma_figures.h"
#include "output/output_options.h"
#include "output/psl.h"
#include "output/view.h"
#include "search/tuple.h"
#include "sequence/input_options.h"
#include "sequence/seqdata.h"
#include "stats/karlin.h"

namespace vrim {

// Works on letter codes, not characters: codes from 16 up are the lowercase forms. The range is
// start to start + count, and a count of zero or less gives 0.
int32_t count_lowercase(const uint8_t* text, int32_t start, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += text[start + i] >= 16;
  return n;
}

int32_t count_N(const uint8_t* text, int32_t start, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    // 22 is 6 + 16, the lowercase form of the same letter, so a lowercase N is counted here and by
    // count_lowercase as well.
    const uint8_t c = text[start + i];
    n += (c == 6 || c == 22);
  }
  return n;
}

namespace {

// Names in the six classic formats: the whole header line unless --names says otherwise.
NameStyle ClassicNames(const MaFigures& f) {
  return OutputNameStyle(*f.run->opt, NameStyle::kFull);
}

void HeaderBlastLike(FILE* out, const MA*, const MA*, const RunContext&, OutputState&) {
  std::fprintf(out,
               "# Fields: Query id, Subject id, %% identity, alignment length, mismatches, "
               "gap openings, q. start, q. end, s. start, s. end, e-value, bit score\n");
}

// Written with fputs, so a percent sign added to this text must stay single, unlike in the two
// headers that go through fprintf.
void HeaderLight(FILE* out, const MA*, const MA*, const RunContext&, OutputState&) {
  std::fputs(
      "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
      "score\te-value\n",
      out);
}

void HeaderBed(FILE* out, const MA*, const MA*, const RunContext&, OutputState&) {
  std::fprintf(out,
               "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
               "score\te-value\t%%identity\n");
}

// The first line of formats 0 and 1: a reverse MA's first range runs from its larger end.
void WritePositions(FILE* out, const MaFigures& f, OutputState&) {
  // bL and eL count along the reverse complement for a reverse MA, so they are subtracted from the
  // chunk length S to reach forward positions. With S = 1000, bL = 100 and eL = 150 this prints
  // 900-851, where a forward MA prints 101-150.
  if (f.rev)
    std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", f.S - f.bL, f.S - f.eL + 1, f.bR + 1, f.eR);
  else
    std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", f.bL + 1, f.eL, f.bR + 1, f.eR);
  std::fprintf(out, " Ev: %g s: %ld/%ld %c\n", f.evalue, f.lenL, f.lenR, f.rev ? 'r' : 'f');
}

// Format 1 is format 0's line followed by names, scores, mutation statistics and the drawn
// alignment, so a change to WritePositions shows in both formats.
void WriteAlignment(FILE* out, const MaFigures& f, OutputState& state) {
  WritePositions(out, f, state);
  const MA* ma = f.ma;
  std::fprintf(out, "* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n",
               ChunkName(*f.s1, f.cl, ClassicNames(f)).c_str(), f.S,
               ChunkName(*f.s2, f.cr, ClassicNames(f)).c_str(), long{f.s2->chunksize[f.cr]});
  // The bit score passes through float before printing, so the two decimals are those of the
  // single-precision value and can differ from a direct print of the double.
  std::fprintf(out, "* score = %ld : bitscore = %.2f\n", long{ma->score},
               static_cast<double>(static_cast<float>(f.bitscore)));
  const float triplet =
      static_cast<float>(computeTripletProbability(ma->mut_L[0], ma->mut_L[1], ma->mut_L[2]));
  std::fprintf(out,
               "* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : "
               "%g\n\n",
               long{ma->mut_L[0]}, long{ma->mut_L[1]}, long{ma->mut_L[2]},
               static_cast<double>(triplet), long{ma->nb_ts}, long{ma->nb_tv},
               static_cast<double>(ma->entropy));
  // No stream is passed here: the view block carries the one that display_MA_list stored in it.
  display_MA(f.first_text, f.second_text, ma, *state.view, *state.core, f.s1);
}

// Unlike WritePositions, a reverse MA keeps its query range ascending and swaps the subject range
// instead. S = 1000, bL = 100, eL = 150 gives 851 and 900, followed by eR and then bR + 1.
void WriteBlastLike(FILE* out, const MaFigures& f, OutputState&) {
  std::fprintf(out, "%s\t%s\t", ChunkName(*f.s1, f.cl, ClassicNames(f)).c_str(),
               ChunkName(*f.s2, f.cr, ClassicNames(f)).c_str());
  std::fprintf(out, "%3.2f\t", f.identity);
  std::fprintf(out, "%ld\t", f.align_len());
  std::fprintf(out, "%ld\t%ld\t", f.mismatches, f.gap_openings());
  if (f.rev)
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t", f.S - f.eL + 1, f.S - f.bL, f.eR, f.bR + 1);
  else
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t", f.bL + 1, f.eL, f.bR + 1, f.eR);
  std::fprintf(out, "%.2g\t%.3g\n", f.evalue, f.bitscore);
}

// Both ranges ascend here on either strand, so the f/r column is the only sign of a reverse MA.
void WriteLight(FILE* out, const MaFigures& f, OutputState&) {
  if (f.rev)
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld", f.S - f.eL + 1, f.S - f.bL, f.bR + 1, f.eR);
  else
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld", f.bL + 1, f.eL, f.bR + 1, f.eR);
  std::fprintf(out, "\t%ld\t%ld\t%c\t%2g\t%3g\n", f.lenL, f.lenR, f.rev ? 'r' : 'f', f.bitscore,
               f.evalue);
}

// Formats 4 and 5 announce each new first-file chunk with a track line.
void WriteTrackLine(FILE* out, const MaFigures& f, OutputState& state) {
  // Only the previous MA's chunk is remembered, so MAs from chunks 0, 0, 1, 0 produce three track
  // lines. The starting value -1 matches no chunk index, which makes the first MA announce its
  // own.
  if (f.cl == state.last_track) return;
  std::fprintf(out, "track name=\"%s\" description=\"%s\"\n",
               ChunkName(*f.s1, f.cl, ClassicNames(f)).c_str(), "empty");
  state.last_track = f.cl;
}

// Starts are printed without the + 1 of the tabular formats: ranges are zero-based with an
// exclusive end, so end minus start is the length.
void WriteBed(FILE* out, const MaFigures& f, OutputState& state) {
  WriteTrackLine(out, f, state);
  std::fprintf(out, "%s\t", ChunkName(*f.s1, f.cl, ClassicNames(f)).c_str());
  std::fprintf(out, "%ld\t%ld\t%c\t%ld\t%ld\t", f.fwd_begin_L, f.fwd_end_L, f.rev ? '-' : '+', f.bR,
               f.eR);
  std::fprintf(out, "%.3g\t%.2g\t", f.bitscore, f.evalue);
  std::fprintf(out, "%3.2f\n", f.identity);
}

void WritePsl(FILE* out, const MaFigures& f, OutputState& state) {
  WriteTrackLine(out, f, state);
  const MA* ma = f.ma;
  const SeqData& s1 = *f.s1;
  // begin_L and end_L count along the strand the MA lives in, so the letters must be read from the
  // matching text. The same chunkstart is used for both, which relies on each chunk having the
  // same offset in the two texts.
  const uint8_t* text = f.rev ? s1.data_rev.data() : s1.data.data();
  const int32_t from = s1.chunkstart[f.cl] + ma->begin_L;
  const int32_t count = ma->end_L - ma->begin_L;
  std::fprintf(out, "%ld\t", f.identical_pairs());
  std::fprintf(out, "%ld\t", f.mismatches);
  std::fprintf(out, "%ld\t%ld\t", long{count_lowercase(text, from, count)},
               long{count_N(text, from, count)});
  std::fprintf(out, "%ld\t%ld\t", long{ma->gap_open_L}, long{ma->gap_cols_L});
  std::fprintf(out, "%ld\t%ld\t", long{ma->gap_open_R}, long{ma->gap_cols_R});
  std::fprintf(out, "%c\t", f.rev ? '-' : '+');
  // qSize is the chunk's own length, which is what maps the reverse-strand block starts
  // back onto the forward strand.
  std::fprintf(out, "%s\t%ld\t%ld\t%ld\t", ChunkName(s1, f.cl, ClassicNames(f)).c_str(), f.S,
               f.fwd_begin_L, f.fwd_end_L);
  std::fprintf(out, "%s\t%ld\t%ld\t%ld\t", ChunkName(*f.s2, f.cr, ClassicNames(f)).c_str(),
               long{f.s2->chunksize[f.cr]}, f.bR, f.eR);
  print_MA_PSL_field(f.first_text, f.second_text, ma, PslField::kBlockCount, out, *state.core);
  std::fputc('\t', out);
  print_MA_PSL_field(f.first_text, f.second_text, ma, PslField::kBlockSizes, out, *state.core);
  std::fputc('\t', out);
  print_MA_PSL_field(f.first_text, f.second_text, ma, PslField::kQStarts, out, *state.core);
  std::fputc('\t', out);
  print_MA_PSL_field(f.first_text, f.second_text, ma, PslField::kTStarts, out, *state.core);
  std::fputc('\n', out);
}

// Indexed by DisplayFormat.
const FormatWriter kDisplayWriters[] = {
    {nullptr, WritePositions}, {nullptr, WriteAlignment}, {HeaderBlastLike, WriteBlastLike},
    {HeaderLight, WriteLight}, {HeaderBed, WriteBed},     {nullptr, WritePsl},
};

// A -d above the last format writes nothing for any MA.
const FormatWriter kNoWriter = {nullptr, nullptr};

// An interchange format takes precedence over -d. The bounds test comes before the table is
// indexed, and since n is derived from the table, an added row is accepted without further change.
const FormatWriter& SelectWriter(const Options& opt) {
  const int32_t gp_display = opt.gp_display;
  if (opt.gp_output_options.format != InterchangeFormat::kNone)
    return InterchangeWriter(opt.gp_output_options.format, opt);
  const int32_t n = static_cast<int32_t>(sizeof kDisplayWriters / sizeof kDisplayWriters[0]);
  if (gp_display < 0 || gp_display >= n) return kNoWriter;
  return kDisplayWriters[gp_display];
}

}  // namespace

// Picks one writer for the whole list, then runs its optional header and its MA writer on at most
// gp_nbO entries. The aligner, view block and state are locals that the writers reach through
// pointers, so nothing may keep them after the return, and each call starts with fresh track
// state.
int display_MA_list(MA* head, const RunContext& run) {
  const Options& opt = *run.opt;
  FILE* out = opt.gp_output != nullptr ? opt.gp_output : stdout;
  const FormatWriter& writer = SelectWriter(opt);
  AlignCore core(run);
  ViewBlock view;
  view.out = out;
  OutputState state;
  state.core = &core;
  state.view = &view;
  if (writer.header) {
    const MA* end = head;
    // Finds the first MA that will not be written, so the header sees exactly the range the loop
    // below covers. With five MAs and gp_nbO = 3, end is the fourth; with fewer MAs than the limit
    // it is null.
    for (int32_t n = 0; end != nullptr && n < opt.gp_nbO; ++n) end = end->next;
    writer.header(out, head, end, run, state);
  }
  int32_t written = 0;
  for (MA* ma = head; ma != nullptr && written < opt.gp_nbO; ma = ma->next) {
    if (writer.ma) writer.ma(out, ComputeFigures(ma, run), state);
    ++written;
    // Nothing written after a failed write could reach the reader in one piece.
    if (std::ferror(out)) return errno;
  }
  return 0;
}

}  // namespace vrim
