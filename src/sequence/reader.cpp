// Multi-FASTA reader: the file is read once into memory, then a validation pass counts the
// letters and header lines and a filling pass stores the codes, the chunk table and the
// composition counts into arrays allocated once at their final size.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/alloc.h"
#include "base/huge_pages.h"
#include "base/messages.h"
#include "sequence/codes.h"
#include "sequence/input_kind.h"
#include "sequence/input_read.h"
#include "sequence/seqdata.h"

namespace vrim {
namespace {

// Byte classes of the validation pass.
enum : uint8_t { kLetter = 0, kBlank = 1, kEol = 2, kHeader = 3, kInvalid = 4 };
// Filling pass: a letter code (0-31), or one of these.
constexpr uint8_t kFillHeader = 0x40;
constexpr uint8_t kFillSkip = 0x80;
// Chunk names keep at most this many characters.
constexpr size_t kMaxNameLength = 1024;
constexpr int64_t kMaxCount = INT32_MAX;

struct ByteTables {
  uint8_t cls[256];
  uint8_t fill[256];
  // Nucleotide value of a code for the composition (A, C, G, T, U either case), 4 otherwise.
  uint8_t nuc[32];
  ByteTables() {
    for (int b = 0; b < 256; ++b) {
      const int code = kByteToCode[b];
      if (code >= 0) {
        cls[b] = kLetter;
        fill[b] = static_cast<uint8_t>(code);
      } else if (b == ' ' || b == '\t') {
        cls[b] = kBlank;
        fill[b] = kFillSkip;
      } else if (b == '\n' || b == '\r') {
        cls[b] = kEol;
        fill[b] = kFillSkip;
      } else if (b == '>' || b == '#' || b == ':') {
        cls[b] = kHeader;
        fill[b] = kFillHeader;
      } else {
        cls[b] = kInvalid;
        fill[b] = kFillSkip;
      }
    }
    for (int c = 0; c < 32; ++c) {
      const int u = c & 15;
      nuc[c] = (u <= 3) ? static_cast<uint8_t>(u) : (u == 7 ? 3 : 4);
    }
  }
};

const ByteTables& Tables() {
  static const ByteTables tables;
  return tables;
}

// Offset of the first line feed or carriage return at or after i, or n.
inline size_t FindEol(const uint8_t* p, size_t i, size_t n) {
  while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
  return i;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  const int len = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(len > 0 ? static_cast<size_t>(len) : 0, '\0');
  if (len > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
  va_end(ap2);
  return s;
}

// A byte as a message shows it: itself when printable, else an escape such as \x00, so
// that no raw control or binary byte reaches the terminal.
struct ByteTextBuf {
  char text[8];
};
ByteTextBuf ByteText(uint8_t b) {
  ByteTextBuf t;
  if (b >= 0x20 && b < 0x7f)
    std::snprintf(t.text, sizeof t.text, "%c", b);
  else
    std::snprintf(t.text, sizeof t.text, "\\x%02x", static_cast<unsigned>(b));
  return t;
}

struct Census {
  int64_t letters = 0;
  int64_t headers = 0;
};

// "Unix line L (Windows line W), column C" of a byte: a file with CR LF line ends counts two
// line ends per line.
std::string Place(int64_t line, size_t column) {
  return Format("Unix line %ld (Windows line %ld), column %ld", static_cast<long>(line),
                static_cast<long>((line + 1) / 2), static_cast<long>(column));
}

// The first byte of each value that is neither a letter, a blank, a line end nor a header
// start is warned about once per file.
struct InvalidBytes {
  bool reported[256] = {};
  void Warn(const std::string& name, uint8_t b, int64_t line, size_t column, std::FILE* warnings) {
    if (reported[b]) return;
    reported[b] = true;
    if (warnings == nullptr) return;
    std::fprintf(warnings,
                 "* Warning : file \"%s\" : invalid character '%s' (\"0x%2X\") on %s (ignored and "
                 "not reported anymore on this file)\n",
                 name.c_str(), ByteText(b).text, static_cast<unsigned>(b),
                 Place(line, column).c_str());
  }
};

// The record counts letters and chunks in signed 32-bit integers, and needs a letter.
int CheckCensus(const std::string& name, const Census& census, std::string& error) {
  const char* too_many = census.letters > kMaxCount   ? "letters"
                         : census.headers > kMaxCount ? "header lines"
                                                      : nullptr;
  if (too_many) {
    error =
        Format("* Error : file \"%s\" holds more than %ld %s, beyond what a sequence can hold\n",
               name.c_str(), static_cast<long>(kMaxCount), too_many);
    return 1;
  }
  if (census.letters == 0) {
    error = Format("* Error : empty file \"%s\"\n", name.c_str());
    return 1;
  }
  return 0;
}

// Validation pass. Returns 0, or 1 with the error text.
int Validate(const std::string& name, const uint8_t* p, size_t n, Census& census,
             std::string& error, std::FILE* warnings) {
  const uint8_t* cls = Tables().cls;
  InvalidBytes invalid;
  int64_t line = 1;
  size_t line_start = 0;  // the column of byte i is i - line_start + 1
  Census counted;
  size_t i = 0;
  while (i < n) {
    // Sequence lines are mostly letters: count a run of them in one go.
    const size_t run = i;
    while (i < n && cls[p[i]] == kLetter) ++i;
    counted.letters += static_cast<int64_t>(i - run);
    if (i == n) break;
    const uint8_t b = p[i];
    switch (cls[b]) {
      case kBlank:
        ++i;
        break;
      case kEol:
        ++line;
        line_start = ++i;
        break;
      case kHeader: {
        if (i != line_start) {
          error = Format("* Error : file \"%s\" : invalid header char '%c' on %s\n", name.c_str(),
                         b, Place(line, i - line_start + 1).c_str());
          return 1;
        }
        ++counted.headers;
        const size_t eol = FindEol(p, i + 1, n);
        i = eol < n ? eol + 1 : n;
        ++line;
        line_start = i;
        break;
      }
      default:
        invalid.Warn(name, b, line, i - line_start + 1, warnings);
        ++i;
        break;
    }
  }
  if (CheckCensus(name, counted, error) != 0) return 1;
  census = counted;
  return 0;
}

// Nucleotide and trinucleotide counts over letter codes, the window carried from one call
// to the next until ResetWindow.
struct Composition {
  static constexpr unsigned kLanes = 4;
  // Counts of the windows, the last value in the low two bits, spread over four lanes (by
  // position) so that runs of one trinucleotide do not chain their increments. Cells 64-127
  // of a lane take the windows that do not hold three values yet, so that every nucleotide
  // is counted exactly once in some cell: its value is the cell's low two bits.
  int64_t tri_lane[kLanes][128] = {};
  uint64_t window = 0;  // nucleotide values, two bits each; the last three are the low bits
  uint64_t filled = 0;  // nucleotide values since the window was emptied

  void ResetWindow() { window = filled = 0; }

  void Add(const uint8_t* codes, size_t len, const uint8_t* nuc) {
    uint64_t win = window;
    uint64_t fil = filled;
    for (size_t j = 0; j < len; ++j) {
      const unsigned v = nuc[codes[j]];
      if (v >= 4) continue;  // N and the ambiguity letters are skipped
      const unsigned lane = static_cast<unsigned>(j) % kLanes;
      win = win * 4 + v;
      ++tri_lane[lane][(win & 63u) + (fil < 2 ? 64u : 0u)];
      ++fil;
    }
    window = win;
    filled = fil;
  }

  void Totals(int64_t nuc_count[4], int64_t tri_count[64]) const {
    for (unsigned lane = 0; lane < kLanes; ++lane) {
      for (int k = 0; k < 128; ++k) nuc_count[k & 3] += tri_lane[lane][k];
      for (int k = 0; k < 64; ++k) tri_count[k] += tri_lane[lane][k];
    }
  }
};

template <typename Vec>
void AllocateArray(Vec& v, size_t n, const char* var) {
  Allocate(var, "CreateData()", [&] { AssignAdvised(v, n, typename Vec::value_type()); });
}

// Write state of the filling pass.
struct FillState {
  uint8_t* data = nullptr;
  int64_t capacity = 0;   // letters counted by the validation pass
  int64_t w = 0;          // write position
  int64_t nb = 0;         // chunks opened (and not dropped)
  int64_t cur_start = 0;  // start of the open chunk
  int64_t counted = 0;    // letters before this position are in the composition
  Composition comp;
};

// Every array at its final size: the letters, and one chunk entry per header line.
void AllocateRecord(const Census& census, SeqData& rec) {
  AllocateArray(rec.data, static_cast<size_t>(census.letters), "data");
  rec.chunkname.clear();
  rec.chunkword.clear();
  rec.chunksize.clear();
  rec.chunkstart.clear();
  if (census.headers > 0) {
    const size_t h = static_cast<size_t>(census.headers);
    AllocateArray(rec.chunkname, h, "chunkname");
    AllocateArray(rec.chunkword, h, "chunkword");
    AllocateArray(rec.chunksize, h, "chunksize");
    AllocateArray(rec.chunkstart, h, "chunkstart");
  }
}

// The letters from p[i] (a letter) on, up to the first byte that is not one; returns the
// offset of that byte.
size_t CopyLetters(const uint8_t* p, size_t i, size_t n, FillState& s) {
  const uint8_t* fill = Tables().fill;
  // A sequence line is translated whole when it holds only letters (and fits, which it does
  // unless it also holds bytes that are not letters).
  const uint8_t* in = p + i;
  const void* nl = std::memchr(in, '\n', n - i);
  const size_t len = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - in) : n - i;
  if (len <= static_cast<size_t>(s.capacity - s.w)) {
    uint8_t* out = s.data + s.w;
    unsigned seen = 0;
    for (size_t k = 0; k < len; ++k) {
      const uint8_t c = fill[in[k]];
      out[k] = c;
      seen |= c;
    }
    if ((seen & 0xE0u) == 0) {
      s.w += static_cast<int64_t>(len);
      return i + len;
    }
  }
  // Otherwise one byte at a time up to the first non-letter.
  uint8_t* out = s.data + s.w;
  const uint8_t* end = p + n;
  uint8_t f = fill[*in];
  do {
    *out++ = f;
    ++in;
  } while (in < end && (f = fill[*in]) < 32);
  s.w = out - s.data;
  return static_cast<size_t>(in - p);
}

// The two names of a header line's text: the whole text with blanks written as '_', and its
// first word (leading blanks skipped, up to the next blank), the key FASTA indexes use.
void NameChunk(const uint8_t* text, size_t len, std::string& name, std::string& word) {
  try {
    name.assign(reinterpret_cast<const char*>(text), len);
    size_t b = 0;
    while (b < len && (name[b] == ' ' || name[b] == '\t')) ++b;
    size_t e = b;
    while (e < len && name[e] != ' ' && name[e] != '\t') ++e;
    word.assign(name, b, e - b);
    for (char& c : name)
      if (c == ' ' || c == '\t') c = '_';
  } catch (const std::bad_alloc&) {
    AllocationError("chunkname[j]", "CreateData()");
  }
}

// Sets the open chunk's size; a chunk without a letter gives its entry back.
void CloseOpenChunk(FillState& s, SeqData& rec) {
  if (s.w - s.cur_start > 0)
    rec.chunksize[s.nb - 1] = static_cast<int32_t>(s.w - s.cur_start);
  else
    --s.nb;
}

// The header line at p[i] closes the open chunk and opens the next; returns the offset of
// the header's line end.
size_t OpenChunk(const uint8_t* p, size_t i, size_t n, FillState& s, SeqData& rec) {
  // Count the letters since the last header (those before the first header as well, before
  // they are overwritten); the window does not span the header.
  s.comp.Add(s.data + s.counted, static_cast<size_t>(s.w - s.counted), Tables().nuc);
  s.comp.ResetWindow();
  if (s.nb == 0)
    s.w = 0;  // letters before the first header belong to no chunk
  else
    CloseOpenChunk(s, rec);
  const size_t begin = i + 1;
  const size_t eol = FindEol(p, begin, n);
  const size_t len = eol - begin < kMaxNameLength ? eol - begin : kMaxNameLength;
  NameChunk(p + begin, len, rec.chunkname[s.nb], rec.chunkword[s.nb]);
  rec.chunkstart[s.nb] = static_cast<int32_t>(s.w);
  ++s.nb;
  s.cur_start = s.w;
  s.counted = s.w;
  return eol;
}

// Closes the last chunk and trims the chunk table to the chunks that hold letters; a file
// without any is one chunk named after the file.
void CloseChunks(const std::string& name, const Census& census, FillState& s, SeqData& rec) {
  if (s.nb > 0) CloseOpenChunk(s, rec);
  if (s.nb == 0) {
    // No header line is followed by a letter: every letter lies before the first header
    // (or there is none) and is still in place.
    try {
      rec.chunkname.assign(1, name);
      rec.chunkword.assign(1, name);
      rec.chunksize.assign(1, static_cast<int32_t>(census.letters));
      rec.chunkstart.assign(1, 0);
    } catch (const std::bad_alloc&) {
      AllocationError("chunkname", "CreateData()");
    }
    s.nb = 1;
    s.w = census.letters;
  } else {
    const size_t nb = static_cast<size_t>(s.nb);
    rec.chunkname.resize(nb);
    rec.chunkword.resize(nb);
    rec.chunksize.resize(nb);
    rec.chunkstart.resize(nb);
  }
  rec.data.resize(static_cast<size_t>(s.w));
  rec.size = static_cast<int32_t>(s.w);
  rec.nbchunks = static_cast<int32_t>(s.nb);
}

// Adds the file's counts to the record's and makes them describe both strands.
void AddComposition(const Composition& comp, SeqData& rec) {
  int64_t nuc_count[4] = {};
  int64_t tri_count[64] = {};
  comp.Totals(nuc_count, tri_count);
  for (int k = 0; k < 4; ++k) rec.nuc_count[k] += static_cast<int32_t>(nuc_count[k]);
  for (int k = 0; k < 64; ++k) rec.trinuc_count[k] += static_cast<int32_t>(tri_count[k]);
  const int32_t at = rec.nuc_count[0] + rec.nuc_count[3];
  const int32_t cg = rec.nuc_count[1] + rec.nuc_count[2];
  rec.nuc_count[0] = rec.nuc_count[3] = at;
  rec.nuc_count[1] = rec.nuc_count[2] = cg;
  int32_t before[64];
  std::memcpy(before, rec.trinuc_count, sizeof before);
  for (int k = 0; k < 64; ++k) {
    const int x = k >> 4, y = (k >> 2) & 3, z = k & 3;
    const int rc = 16 * (3 - z) + 4 * (3 - y) + (3 - x);
    rec.trinuc_count[k] = before[k] + before[rc];
  }
}

// Filling pass over a validated buffer: letters, chunk table, then the composition.
void Fill(const std::string& name, const uint8_t* p, size_t n, const Census& census, SeqData& rec) {
  const uint8_t* fill = Tables().fill;
  AllocateRecord(census, rec);
  FillState s;
  s.data = rec.data.data();
  s.capacity = census.letters;
  size_t i = 0;
  while (i < n) {
    const uint8_t f = fill[p[i]];
    if (f < 32)
      i = CopyLetters(p, i, n, s);
    else if (f == kFillSkip)
      ++i;
    else
      i = OpenChunk(p, i, n, s, rec);  // a header line, always at a line start once validated
  }
  s.comp.Add(s.data + s.counted, static_cast<size_t>(s.w - s.counted), Tables().nuc);
  CloseChunks(name, census, s, rec);
  AddComposition(s.comp, rec);
}

// One warning for a file whose letters are mostly not nucleotides.
void WarnProtein(const std::string& name, std::FILE* warnings) {
  if (warnings == nullptr) return;
  std::fprintf(warnings,
               "* Warning : file \"%s\" : most letters of its first kilobytes are not "
               "nucleotides (A, C, G, T, U, N): it looks like a protein file, read as DNA all the "
               "same\n",
               name.c_str());
}

}  // namespace

int ParseTextBuffer(const std::string& name, uint8_t* p, size_t n, SeqData& rec, std::string& error,
                    std::FILE* warnings) {
  const TextCensus sample = CountSample(p, n);
  if (LooksBinary(sample)) {
    error = NotSequenceError(name);
    return 1;
  }
  if (LooksFastq(p, n)) {
    if (FastqAsFasta(name, p, n, error) != 0) return 1;
    if (LooksProtein(CountSample(p, n))) WarnProtein(name, warnings);
  } else if (LooksProtein(sample)) {
    WarnProtein(name, warnings);
  }
  return ParseFastaBuffer(name, reinterpret_cast<const char*>(p), n, rec, error, warnings);
}

int ParseInputBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec,
                     std::string& error, std::FILE* warnings) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  ByteBuffer text;
  if (IsGzip(p, n)) {
    if (InflateBuffer(name, p, n, InputByteLimit(), text, error) != 0) return 1;
  } else {
    text.Reserve(n + 1);
    if (n > 0) std::memcpy(text.p, bytes, n);
    text.n = n;
  }
  return ParseTextBuffer(name, reinterpret_cast<uint8_t*>(text.p), text.n, rec, error, warnings);
}

int ParseFastaBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec,
                     std::string& error, std::FILE* warnings) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  Census census;
  if (Validate(name, p, n, census, error, warnings) != 0) return 1;
  rec.filename = name;
  Fill(name, p, n, census, rec);
  return 0;
}

void NameEmptyRecords(SeqData& rec, NameStyle style, std::FILE* warnings) {
  int32_t renamed = 0;
  for (int32_t c = 0; c < rec.nbchunks; ++c) {
    const size_t i = static_cast<size_t>(c);
    if (!ChunkName(rec, c, style).empty()) continue;
    const std::string id = "unnamed_" + std::to_string(c + 1);
    if (rec.chunkname[i].empty()) rec.chunkname[i] = id;
    if (i < rec.chunkword.size() && rec.chunkword[i].empty()) rec.chunkword[i] = id;
    ++renamed;
  }
  if (renamed == 0 || warnings == nullptr) return;
  std::fprintf(warnings,
               "* Warning : file \"%s\" : %ld record(s) without a name, written as "
               "\"unnamed_<record number>\"\n",
               rec.filename.c_str(), static_cast<long>(renamed));
}

int CreateDataFromBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec) {
  std::string error;
  if (ParseInputBuffer(name, bytes, n, rec, error, stderr) != 0) FatalRaw(error.c_str());
  return 0;
}

int CreateData(const std::string& filename, SeqData& rec) {
  ByteBuffer buf;
  std::string error;
  if (ReadInputBytes(filename, InputByteLimit(), buf, error) != 0 ||
      ParseTextBuffer(filename, reinterpret_cast<uint8_t*>(buf.p), buf.n, rec, error, stderr) != 0)
    FatalRaw(error.c_str());
  return 0;
}

}  // namespace vrim
