#include "sequence/input_kind.h"

#include <cstdio>

namespace vrim {
namespace {

bool IsLineEnd(uint8_t b) {
  return b == '\n' || b == '\r';
}

// Letters of no nucleotide code, IUPAC ones included, but frequent in proteins.
bool IsProteinOnly(uint8_t b) {
  switch (b | 0x20) {
    case 'e':
    case 'f':
    case 'i':
    case 'j':
    case 'l':
    case 'o':
    case 'p':
    case 'q':
    case 'x':
    case 'z':
      return true;
    default:
      return false;
  }
}

bool IsNucleotide(uint8_t b) {
  switch (b | 0x20) {  // lower case
    case 'a':
    case 'c':
    case 'g':
    case 't':
    case 'u':
    case 'n':
      return true;
    default:
      return false;
  }
}

// Offset just past the line that starts at i (its line end included), or n.
size_t NextLine(const uint8_t* p, size_t i, size_t n) {
  while (i < n && p[i] != '\n') ++i;
  return i < n ? i + 1 : n;
}

// Length of the line at [i, end) without its line end bytes.
size_t TextLength(const uint8_t* p, size_t i, size_t end) {
  while (end > i && IsLineEnd(p[end - 1])) --end;
  return end - i;
}

// Blanks every byte of [i, end) but the line ends.
void Blank(uint8_t* p, size_t i, size_t end) {
  for (; i < end; ++i)
    if (!IsLineEnd(p[i])) p[i] = ' ';
}

// "* Error : file "<name>" : FASTQ record <record> <what>", built whole whatever the name's
// length.
std::string FastqError(const std::string& name, long record, const char* what) {
  return "* Error : file \"" + name + "\" : FASTQ record " + std::to_string(record) + " " + what +
         "\n";
}

}  // namespace

TextCensus CountSample(const uint8_t* p, size_t n) {
  if (n > kSampleBytes) n = kSampleBytes;
  TextCensus c;
  bool line_start = true;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    if (line_start && (b == '>' || b == '#' || b == ':' || b == '@')) {
      i = NextLine(p, i, n) - 1;  // a header line is free text
      continue;
    }
    line_start = IsLineEnd(b);
    if (line_start || b == ' ' || b == '\t') continue;
    ++c.bytes;
    if (b == 0) ++c.nul;
    if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') {
      ++c.letters;
      if (IsNucleotide(b)) ++c.nucleotides;
      if (IsProteinOnly(b)) ++c.protein_only;
    }
  }
  return c;
}

bool LooksBinary(const TextCensus& c) {
  // A few bytes decide nothing: a tiny file is left to the reader and its warnings.
  if (c.bytes < kMinSampleBytes) return false;
  return c.nul * 16 > c.bytes || c.letters * 2 < c.bytes;
}

bool LooksProtein(const TextCensus& c) {
  // DNA rich in IUPAC codes (R, Y, K, M, ...) has few plain nucleotides but no letter that
  // only amino acids use; about a third of a protein's letters are such letters.
  return c.nucleotides * 2 < c.letters && c.protein_only * 10 >= c.letters;
}

std::string NotSequenceError(const std::string& name) {
  return "* Error : file \"" + name +
         "\" does not look like a FASTA or FASTQ file (its first kilobytes are not sequence "
         "text)\n";
}

bool LooksFastq(const uint8_t* p, size_t n) {
  if (n == 0 || p[0] != '@') return false;
  // A first record without its '+' line is still FASTQ (malformed, and refused as such);
  // only a FASTA header before any '+' line makes the text FASTA.
  for (size_t i = NextLine(p, 0, n); i < n; i = NextLine(p, i, n)) {
    if (p[i] == '+') return true;
    if (p[i] == '>') return false;
  }
  return true;
}

int FastqAsFasta(const std::string& name, uint8_t* p, size_t n, std::string& error) {
  long record = 0;
  size_t i = 0;
  while (i < n) {
    const size_t line_end = NextLine(p, i, n);
    if (TextLength(p, i, line_end) == 0) {  // blank lines between or after records
      i = line_end;
      continue;
    }
    ++record;
    if (p[i] != '@') {
      error = FastqError(name, record, "does not start with '@'");
      return 1;
    }
    p[i] = '>';
    i = NextLine(p, i, n);
    // Sequence lines up to the '+' line.
    size_t letters = 0;
    while (i < n && p[i] != '+' && p[i] != '@') {
      const size_t end = NextLine(p, i, n);
      letters += TextLength(p, i, end);
      i = end;
    }
    if (i == n || p[i] != '+') {
      error = FastqError(name, record, "has no '+' line after its sequence");
      return 1;
    }
    size_t end = NextLine(p, i, n);
    Blank(p, i, end);
    i = end;
    // Quality lines until they hold as many values as the sequence has letters.
    size_t quality = 0;
    while (i < n && quality < letters) {
      end = NextLine(p, i, n);
      // A line that would overshoot and starts with '@' is the next header: the record's
      // quality is short, and the count names what it holds.
      if (p[i] == '@' && quality + TextLength(p, i, end) > letters) break;
      quality += TextLength(p, i, end);
      Blank(p, i, end);
      i = end;
    }
    if (quality != letters) {
      char counts[96];
      std::snprintf(counts, sizeof counts, "has %zu sequence letters but %zu quality values",
                    letters, quality);
      error = FastqError(name, record, counts);
      return 1;
    }
  }
  return 0;
}

}  // namespace vrim
