// Every command-line parameter of a run, in one record. The command-line reader fills it;
// the rest of the run reads it through a const reference. Fields keep the names of the
// parameters they hold (gp_ for a parameter, gv_ for what the reader derives from them).
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vrim {

inline constexpr int kMaxSeeds = 32;

// The five presets of -M: [match, transversion, transition, other], (gap open, extend).
inline constexpr int32_t gp_matrix_costs[5][4] = {
    {1, -3, -2, -3}, {2, -3, -2, -3}, {3, -3, -2, -3}, {5, -4, -3, -4}, {5, -4, -2, -4}};
inline constexpr int32_t gp_matrix_gaps[5][2] = {
    {-8, -2}, {-12, -4}, {-16, -4}, {-16, -4}, {-16, -4}};

// How outputs name a sequence: the whole header line (the six classic formats) or its first
// word, the key of FASTA indexes and bedtools.
enum class NameStyle { kFull, kWord };

// -d: the six classic formats.
enum class DisplayFormat : int32_t {
  kPositions = 0,
  kAlignments = 1,
  kBlastLike = 2,
  kLight = 3,
  kBed = 4,
  kPsl = 5,
};

// --format: formats that other tools read as they read their own.
enum class InterchangeFormat : int32_t {
  kNone = 0,  // the -d format
  kBlast6,    // blastn -outfmt 6
  kBed6,
  kBedpe,
  kPaf,
  kMaf,
  kSam,
};

// Columns of `--format "blast6 FIELD..."`, named by blastn's -outfmt keywords.
enum class Blast6Field : int32_t {
  kQseqid,
  kSseqid,
  kPident,
  kLength,
  kMismatch,
  kGapopen,
  kQstart,
  kQend,
  kSstart,
  kSend,
  kEvalue,
  kBitscore,
  kQlen,
  kSlen,
  kQcovhsp,
  kScovhsp,
  kNident,
  kPositive,
  kGaps,
  kQseq,
  kSseq,
  kSstrand,
};

// --min-length, --min-identity and --best: which alignments are written. The defaults keep
// every one.
struct ResultFilter {
  int64_t min_length = 0;      // alignment columns, as blast6's length column counts them
  double min_identity = -1.0;  // percent, as blast6 writes it, 3 decimals (negative: none)
  int32_t best = 0;            // per second-file record, the best-scoring N (0: all)
  bool active() const { return min_length > 0 || min_identity >= 0 || best > 0; }
};

// Choices about the inputs and how outputs name their sequences.
struct InputOptions {
  // --names: the style every output uses; unset, each format keeps its own default (the
  // whole header for the six -d formats).
  std::optional<NameStyle> names;
};

// What the result stream holds: the classic -d formats, or one of the interchange formats
// that other tools read, and where the dot plot goes.
struct OutputOptions {
  InterchangeFormat format = InterchangeFormat::kNone;
  // Names in the interchange formats: the header's first word, the key of FASTA indexes,
  // BED and PAF tools.
  NameStyle interchange_names = NameStyle::kWord;
  std::string dotplot;  // --dotplot: SVG file written after the results (empty: none)
  // blast6's columns when --format names them (empty: the 12 standard ones).
  std::vector<Blast6Field> blast6_fields;
  ResultFilter filter;
  int64_t dotplot_min_length = 0;  // --dotplot-min-length: shorter alignments are not drawn
};

// --save-profile and --profile: the statistics set-up written to, or taken from, a run
// profile file.
struct ProfileOptions {
  std::string save_path;  // --save-profile
  std::string load_path;  // --profile
};

struct Options {
  // Input files, in command-line order.
  std::string gv_filename[2];
  int gv_nb_files = 0;

  // -d, and the -o stream (null: standard output) with its name in messages. The -o file
  // name is checked by the reader and the file opened once the command line has been read
  // (an output that names an input is refused).
  int32_t gp_display = 1;
  FILE* gp_output = nullptr;
  std::string gv_output_name = "standard output";
  std::string gv_output_request;  // the -o file name (empty: standard output)
  // -r: 0 forward strand only, 1 reverse strand only, 2 both.
  int32_t gp_reverse = 2;
  // -l: mask lower-case letters from the seeds.
  int32_t gp_lowercase = 0;
  // -s (whole value) and its tens digit.
  int32_t gp_sort = 70;
  int32_t gp_sort_rule = 7;

  // -T, -O, -S (1-based chunk of the first file, 0 for all; it also decides the search
  // space m).
  int32_t gp_tandem = 16;
  int32_t gp_nbO = 1000000;
  // --threads: threads of the run; 0 until the set-up chooses the default.
  int32_t gp_threads = 0;
  int32_t gp_selected_chunk = 0;
  // --shared-index: search the first-file chunks in one pass over the second file through
  // one index of them (1), each chunk with its hits from one index of the second file (2),
  // one chunk at a time (0), or choose by the inputs (-1).
  int32_t gv_shared_index = -1;

  // -M, -C, -G: match, transversion, transition, other; gap costs.
  int32_t gp_matrix = 3;
  int32_t gp_costs[4] = {5, -4, -3, -4};
  int32_t gp_gap_open = -16;
  int32_t gp_gap_extend = -4;
  // The substitution scores the cost options build, [first code][second code]; the run's
  // set-up may then correct them for composition (see the run context).
  int32_t gv_score_matrix_given[32][32] = {};
  // Largest absolute value ever written by the matrix fills while reading; never lowered.
  int32_t gv_score_absmax = 0;
  // 1 after the 16-value form of -C (the composition correction is then skipped).
  int32_t gv_custom_matrix = 0;

  // -X, -E, -L (negative: computed from the sequences), -e.
  int32_t gp_xdrop = 25;
  // --extend-xdrop: the X of the gapped extension of the grouped MAs past their chains
  // (0: none).
  int32_t gp_extend_xdrop = 0;
  // --scout: the seed pattern(s) of a first search that finds the homologous regions; the
  // search with -p's seeds is then made inside them only (empty: one search, everywhere).
  std::string gp_scout;
  double gp_evalue = 10.0;
  double gp_lambda_given = -1.0;
  double gp_K_given = -1.0;
  double gp_entropy = 2.8;

  // -W, -w: grouping windows.
  int32_t gp_win_min = 64;
  int32_t gp_win_max = 65536;
  double gp_win_coef = 16.0;

  // -p: seeds, normalised and sorted by span, with their key widths and spans.
  std::vector<std::string> gp_motif = {"###-#@-##@##", "###--#-#--#-###"};
  int32_t gp_nb_motifs = 2;
  int32_t gp_motif_weight[kMaxSeeds] = {18, 18};  // key width in bits
  int32_t gp_motif_span[kMaxSeeds] = {12, 15};    // letters covered
  int32_t gp_motif_span_min = 12;
  // -c, -t
  int32_t gp_hitcriterion = 2;
  double gp_trim = 0.001;

  // -m, -i, -a (percent): the sensitivity model.
  int32_t gp_mutations = 25;
  int32_t gp_indels = 8;
  int32_t gp_alpha = 5;

  // ---- Extensions (long options only) -----------------------------------------------------
  // One field per long-only option of the extension table (or one record per group of
  // them); its default keeps the classic behaviour.
  InputOptions gp_input;              // --names
  OutputOptions gp_output_options;    // --format, --dotplot
  ProfileOptions gv_profile_options;  // --save-profile, --profile
  // ---- end of extensions ------------------------------------------------------------------
};

}  // namespace vrim
