/*
 * Builds the help screen as one string and writes it to a stream, and prints the version.
 * WriteUsage appends fixed text with += and lines that hold values through Put, so the defaults
 * shown are whatever the given Options hold at the time of the call. The matrix presets, seed list
 * and extension options come from helpers that append to the same string, so the order of the
 * calls is the order on the screen. WriteUsage returns to its caller, while PrintUsage and
 * PrintVersion end the process.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "main/extensions.h"
#include "main/command_line.h"

namespace vrim {

namespace {

// A macro rather than a constant, since the compiler joins only adjacent string literals: it can
// stand in the middle of a longer literal. It holds no line end, so each use adds its own.
#define VRIM_BLANK79 \
  "                                                                               "

// Appends one formatted piece of at most 511 characters. vsnprintf returns the length the whole
// text would have had, so that length is capped to what the buffer holds; otherwise a longer piece
// would be read past the buffer's end. A failed or empty result appends nothing. The attribute
// makes the compiler check the values (from argument 3) against fmt (argument 2).
__attribute__((format(printf, 2, 3))) void Put(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0)
    out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// The five presets of -M, two per line.
void PutMatrixRows(std::string& out) {
  // An even k opens a row with the indent and an odd k continues it after two spaces, which gives
  // the rows 0-1, 2-3 and 4.
  for (int k = 0; k < 5; ++k) {
    out += (k % 2 == 0) ? "               " : "  ";
    // The braces of long{...} reject a narrowing conversion at compile time, so each value matches
    // its %ld whatever the width of the integer behind it.
    Put(out, "%2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)", long{k}, long{gp_matrix_costs[k][0]},
        long{gp_matrix_costs[k][1]}, long{gp_matrix_costs[k][2]}, long{gp_matrix_gaps[k][0]},
        long{gp_matrix_gaps[k][1]});
    // The last preset stands alone on its row, so k == 4 needs its own test to end the line; a
    // change in the number of presets must change both this test and the loop bound.
    if (k % 2 == 1 || k == 4) out += '\n';
  }
}

// The current seed set, joined by ','.
void PutSeedDefaults(std::string& out, const Options& opt) {
  out += "                 (default  \"";
  // Both bounds are needed: the seed count is kept apart from the vector of patterns, and the size
  // test stops the loop from reading past the vector if the count is larger. Seeds "##" and "#@#"
  // print as "##,#@#".
  for (int s = 0; s < opt.gp_nb_motifs && s < static_cast<int>(opt.gp_motif.size()); ++s) {
    if (s > 0) out += ',';
    out += opt.gp_motif[static_cast<size_t>(s)];
  }
  out += "\")\n";
}

// What to type for the usual comparisons, after the option blocks.
void AppendExamples(std::string& out) {
  out +=
      "  Examples (the first file is indexed, the second scanned against it; FASTA or\n"
      "  FASTQ, plain or gzip-compressed; - reads standard input):\n"
      "      vrim genome1.fa genome2.fa --format maf > pair.maf\n"
      "                 genome against genome, alignments for LAST/MAF tools\n"
      "      vrim ref.fa contigs.fa --format paf --min-length 1000 --best 5 > c.paf\n"
      "                 contigs against a reference, the 5 best of each contig\n"
      "      vrim genome.fa -d 2 > self.tsv\n"
      "                 a genome against itself (repeats), BLAST-like table\n"
      "      vrim ref.fa reads.fq.gz --format sam | samtools sort -o reads.bam\n"
      "                 reads against a reference, as a sorted BAM file\n"
      "      vrim ref.fa contigs.fa --format \"blast6 std qlen slen qcovhsp\"\n"
      "                 blastn's -outfmt 6 columns, chosen by its keywords\n";
}

}  // namespace

// opt must hold its defaults before the call, since they are printed as found. The stream is
// neither flushed nor closed here; that is left to the caller.
void WriteUsage(const Options& opt, FILE* stream, bool examples) {
  std::string out;
  // Only a starting capacity that spares regrowth; a longer text still fits.
  out.reserve(8192);
  // Appended as it stands, not through Put: a single % as in "alignment % id" prints unchanged,
  // and the block is far longer than Put's buffer.
  out +=
      "* Usage :\n"
      "  vrim [options] { file.mfas | file1.mfas file2.mfas }\n"
      "      -h       display this Help screen\n"
      "      -d <int>    0 : Display alignment positions (kept for compatibility)\n"
      "                  1 : Display alignment positions + alignments + stats (default)\n"
      "                  2 : Display blast-like tabular output\n"
      "                  3 : Display light tabular output (better for post-processing)\n"
      "                  4 : Display BED file output\n"
      "                  5 : Display PSL file output\n"
      "      -r <int>    0 : process forward (query) strand\n"
      "                  1 : process Reverse complement strand\n"
      "                  2 : process both forward and Reverse complement strands (default)\n"
      "      -o <str> Output file\n"
      "      -l       mask Lowercase regions (seed algorithm only)\n"
      "      -s <int> Sort according to\n"
      "                  0 : alignment scores\n"
      "                  1 : entropy\n"
      "                  2 : mutual information (experimental)\n"
      "                  3 : both entropy and score\n"
      "                  4 : positions on the 1st file\n"
      "                  5 : positions on the 2nd file\n"
      "                  6 : alignment % id\n"
      "                  7 : 1st file sequence % id\n"
      "                  8 : 2nd file sequence % id\n"
      "                  10-18 : (0-8) + sort by \"first fasta-chunk order\"\n"
      "                  20-28 : (0-8) + sort by \"second fasta-chunk order\"\n"
      "                  30-38 : (0-8) + sort by \"both first/second chunks order\"\n"
      "                  40-48 : equivalent to (10-18) where \"best score for fst fasta-chunk\" "
      "replaces \"...\"\n"
      "                  50-58 : equivalent to (20-28) where \"best score for snd fasta-chunk\" "
      "replaces \"...\"\n"
      "                  60-68 : equivalent to (70-78), where \"sort by best score of fst "
      "fasta-chunk\" replaces \"...\"\n"
      "                  70-78 : BLAST-like behavior : \"keep fst fasta-chunk order\", then "
      "trigger all hits for all good snd fasta-chunk\n"
      "                  80-88 : equivalent to (30-38) where \"best score for fst/snd "
      "fasta-chunk\"\" replaces \"...\"\n"
      "      -v       display the current Version\n" VRIM_BLANK79
      "\n"
      "      -M <int> select a scoring Matrix (default 3):\n"
      "               [Match,Transversion,Transition],(Gopen,Gext)\n";
  // The text above ends with the heading of -M and its column legend, so the rows must come
  // directly after it.
  PutMatrixRows(out);
  out +=
      "      -C <int>[,<int>[,<int>[,<int>]]]\n"
      "               reset match/mismatch/transistion/other Costs (penalties)\n"
      "               you can also give the 16 values of matrix (ACGT order)\n"
      "      -G <int>,<int> reset Gap opening/extension penalties\n"
      "      -L <real>,<real> reset Lambda and K parameters of Gumbel law\n";
  Put(out, "      -X <int>  Xdrop threshold score (default %ld)\n", long{opt.gp_xdrop});
  Put(out, "      -E <int>  E-value threshold (default %1.2g)\n", opt.gp_evalue);
  out +=
      "      -e <real> low complexity filter :\n"
      "                minimal allowed Entropy of trinucleotide distribution\n";
  Put(out, "                ranging between 0 (no filter) and 6 (default %1.2f)\n", opt.gp_entropy);
  out += VRIM_BLANK79 "\n";
  Put(out, "      -O <int> memory limit of the number of ungapped alignments (default %ld)\n",
      long{opt.gp_nbO});
  Put(out, "      -S <int> Select sequence from the first multi-fasta file (default %ld)\n",
      long{opt.gp_selected_chunk});
  out +=
      "                 * use 0 to select the full first multi-fasta file\n"
      "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n";
  Put(out, "               valid for single sequence comparison only (default %ld bp)\n",
      long{opt.gp_tandem});
  out += VRIM_BLANK79
      "\n"
      "      -p <str> seed Pattern(s)\n"
      "                 * use '#' for match\n"
      "                 * use '@' for match or transition\n"
      "                 * use '-' or '_' for joker\n"
      "                 * use ',' for seed separator (max: 32 seeds)\n"
      "                 - example with one seed :\n"
      "                    vrim file.fas -p  \"#@#--##--#-##@#\"\n"
      "                 - example with two complementary seeds :\n"
      "                    vrim file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"\n";
  PutSeedDefaults(out, opt);
  Put(out, "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)\n",
      long{opt.gp_hitcriterion});
  out += VRIM_BLANK79
      "\n"
      "      -t <real> Trim out over-represented seeds codes\n";
  Put(out, "                ranging between 0.0 (no trim) and +inf (default %1.2g)\n", opt.gp_trim);
  // In a Put format %% prints one percent sign, so an alpha of 5 ends the line with "(default
  // 5%)". In the blocks added with += the sign is written once.
  Put(out, "      -a <int> statistical tolerance Alpha (%%) (default %ld%%)\n", long{opt.gp_alpha});
  Put(out, "      -i <int> Indel rate (%%)                  (default %ld%%)\n",
      long{opt.gp_indels});
  Put(out, "      -m <int> Mutation rate (%%)               (default %ld%%)\n",
      long{opt.gp_mutations});
  out += VRIM_BLANK79
      "\n"
      "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n";
  Put(out, "                     alignments (default <%ld,%ld>)\n", long{opt.gp_win_min},
      long{opt.gp_win_max});
  out += "      -w <real> Window size coefficient for post-processing and grouping\n";
  Put(out, "                alignments (default %g)\n", opt.gp_win_coef);
  out += "                NOTE : -w 0 disables post-processing\n";
  AppendExtensionUsage(out);
  if (examples) AppendExamples(out);
  // fputs rather than fprintf, because the finished text holds % signs that a format would try to
  // interpret.
  std::fputs(out.c_str(), stream);
}

// Does not return. fflush(nullptr) flushes every open output stream before exit, and the status is
// 0 because a request for help is not an error.
void PrintUsage(const Options& opt) {
  WriteUsage(opt, stdout, true);
  std::fflush(nullptr);
  std::exit(0);
}

// Does not return either. VRIM_VERSION must be a macro for a string literal, since it is joined to
// its neighbours at compile time.
void PrintVersion() {
  std::fputs("version " VRIM_VERSION "\n", stdout);
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace vrim
