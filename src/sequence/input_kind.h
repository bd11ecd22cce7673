// What an input's text is: sequence text or not, DNA or protein, FASTA or FASTQ.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vrim {

// Bytes at the start of an input that decide what it holds.
inline constexpr size_t kSampleBytes = 4096;
// Fewer sequence-line bytes than this in the sample decide nothing.
inline constexpr size_t kMinSampleBytes = 64;

struct TextCensus {
  size_t bytes = 0;         // bytes outside header lines, line ends and blanks excluded
  size_t nul = 0;           // NUL bytes among them
  size_t letters = 0;       // letters A-Z, a-z among them
  size_t nucleotides = 0;   // of which A, C, G, T, U, N in either case
  size_t protein_only = 0;  // of which E, F, I, J, L, O, P, Q, X, Z (no nucleotide code)
};

// Counts the first kSampleBytes bytes of p (at most n) outside FASTA header lines.
TextCensus CountSample(const uint8_t* p, size_t n);

// Not sequence text: NUL bytes in number (binary formats are full of them; a stray one in a
// text file is only warned about) or fewer letters than other bytes, among at least
// kMinSampleBytes bytes.
bool LooksBinary(const TextCensus& c);

// Mostly letters outside the nucleotide codes (and N), a tenth of them letters no IUPAC
// nucleotide code uses: an amino-acid sequence.
bool LooksProtein(const TextCensus& c);

// The error text of an input refused as not sequence text.
std::string NotSequenceError(const std::string& name);

// A FASTQ file: the text starts with '@' and no FASTA header ('>') comes before the first
// '+' separator line.
bool LooksFastq(const uint8_t* p, size_t n);

// Rewrites a FASTQ buffer in place as the FASTA text the reader's passes read: each '@'
// header becomes a '>' header, and the '+' lines and quality lines become blanks (which the
// passes skip) with their line ends kept, so line and column numbers stay those of the
// file. Returns 0, or 1 with an error naming the record of a malformed file.
int FastqAsFasta(const std::string& name, uint8_t* p, size_t n, std::string& error);

}  // namespace vrim
