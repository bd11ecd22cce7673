// Multi-FASTA reader: the file is read once into memory, then a validation pass counts the
// letters and header lines and a filling pass stores the codes, the chunk table and the
// composition counts into arrays allocated once at their final size.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/alloc.h"
#include "base/messages.h"
#include "sequence/codes.h"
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

struct Census {
  int64_t letters = 0;
  int64_t headers = 0;
};

// Validation pass. Returns 0, or 1 with the error text.
int Validate(const std::string& name, const uint8_t* p, size_t n, Census& census,
             std::string& error, std::FILE* warnings) {
  const uint8_t* cls = Tables().cls;
  bool reported[256] = {};
  int64_t line = 1;
  size_t line_start = 0;  // the column of byte i is i - line_start + 1
  int64_t letters = 0;
  int64_t headers = 0;
  size_t i = 0;
  while (i < n) {
    // Sequence lines are mostly letters: count a run of them in one go.
    const size_t run = i;
    while (i < n && cls[p[i]] == kLetter) ++i;
    letters += static_cast<int64_t>(i - run);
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
          const long col = static_cast<long>(i - line_start + 1);
          error = Format(
              "* Error : file \"%s\" : invalid header char '%c' on Unix line %ld (Windows line "
              "%ld), column %ld\n",
              name.c_str(), b, static_cast<long>(line), static_cast<long>((line + 1) / 2), col);
          return 1;
        }
        ++headers;
        const size_t eol = FindEol(p, i + 1, n);
        i = eol < n ? eol + 1 : n;
        ++line;
        line_start = i;
        break;
      }
      default:
        if (!reported[b]) {
          reported[b] = true;
          if (warnings != nullptr) {
            std::fprintf(warnings,
                         "* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on Unix "
                         "line %ld (Windows line %ld), column %ld (ignored and not reported "
                         "anymore on this file)\n",
                         name.c_str(), b, static_cast<unsigned>(b), static_cast<long>(line),
                         static_cast<long>((line + 1) / 2), static_cast<long>(i - line_start + 1));
          }
        }
        ++i;
        break;
    }
  }
  // The record counts letters and chunks in signed 32-bit integers.
  if (letters > kMaxCount) {
    error = Format(
        "* Error : file \"%s\" holds more than %ld letters, beyond what a sequence can hold\n",
        name.c_str(), static_cast<long>(kMaxCount));
    return 1;
  }
  if (headers > kMaxCount) {
    error = Format(
        "* Error : file \"%s\" holds more than %ld header lines, beyond what a sequence can "
        "hold\n",
        name.c_str(), static_cast<long>(kMaxCount));
    return 1;
  }
  if (letters == 0) {
    error = Format("* Error : empty file \"%s\"\n", name.c_str());
    return 1;
  }
  census.letters = letters;
  census.headers = headers;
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

// Large arrays are filled once, front to back: ask for huge pages, which cuts the cost of
// the page faults. Only advice: nothing changes when the system declines.
void AdviseHugePages(void* p, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  if (bytes < 4 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <typename Vec>
void Allocate(Vec& v, size_t n, const char* var) {
  vrim::Allocate(var, "CreateData()", [&] {
    v.clear();
    v.reserve(n);
    AdviseHugePages(v.data(), n * sizeof(typename Vec::value_type));
    v.assign(n, typename Vec::value_type());
  });
}

// Filling pass over a validated buffer.
void Fill(const std::string& name, const uint8_t* p, size_t n, const Census& census, SeqData& rec) {
  const ByteTables& t = Tables();
  const uint8_t* fill = t.fill;
  const uint8_t* nuc = t.nuc;

  Allocate(rec.data, static_cast<size_t>(census.letters), "data");
  rec.chunkname.clear();
  rec.chunksize.clear();
  rec.chunkstart.clear();
  if (census.headers > 0) {
    const size_t h = static_cast<size_t>(census.headers);
    Allocate(rec.chunkname, h, "chunkname");
    Allocate(rec.chunksize, h, "chunksize");
    Allocate(rec.chunkstart, h, "chunkstart");
  }

  uint8_t* data = rec.data.data();
  const int64_t capacity = census.letters;
  int64_t w = 0;          // write position
  int64_t nb = 0;         // chunks opened (and not dropped)
  int64_t cur_start = 0;  // start of the open chunk
  int64_t counted = 0;    // letters before this position are in the composition
  Composition comp;

  size_t i = 0;
  while (i < n) {
    uint8_t f = fill[p[i]];
    if (f < 32) {
      // A sequence line: translate it whole when it holds only letters (and fits, which
      // it does unless it also holds bytes that are not letters).
      const uint8_t* in = p + i;
      const void* nl = std::memchr(in, '\n', n - i);
      const size_t len = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - in) : n - i;
      if (len <= static_cast<size_t>(capacity - w)) {
        uint8_t* out = data + w;
        unsigned seen = 0;
        for (size_t k = 0; k < len; ++k) {
          const uint8_t c = fill[in[k]];
          out[k] = c;
          seen |= c;
        }
        if ((seen & 0xE0u) == 0) {
          w += static_cast<int64_t>(len);
          i += len;
          continue;
        }
      }
      // Otherwise one byte at a time up to the first non-letter.
      uint8_t* out = data + w;
      const uint8_t* end = p + n;
      do {
        *out++ = f;
        ++in;
      } while (in < end && (f = fill[*in]) < 32);
      w = out - data;
      i = static_cast<size_t>(in - p);
      continue;
    }
    if (f == kFillSkip) {
      ++i;
      continue;
    }
    // Count the letters since the last header (those before the first header as well,
    // before they are overwritten); the window does not span the header.
    comp.Add(data + counted, static_cast<size_t>(w - counted), nuc);
    comp.ResetWindow();
    // Header line (always at the start of a line once validated).
    if (nb == 0) {
      w = 0;  // letters before the first header belong to no chunk
    } else if (w - cur_start > 0) {
      rec.chunksize[nb - 1] = static_cast<int32_t>(w - cur_start);
    } else {
      --nb;  // the open chunk has no letter: the new one takes its entry
    }
    const size_t begin = i + 1;
    const size_t eol = FindEol(p, begin, n);
    const size_t len = eol - begin < kMaxNameLength ? eol - begin : kMaxNameLength;
    try {
      std::string& cname = rec.chunkname[nb];
      cname.assign(reinterpret_cast<const char*>(p + begin), len);
      for (char& c : cname)
        if (c == ' ' || c == '\t') c = '_';
    } catch (const std::bad_alloc&) {
      AllocationError("chunkname[j]", "CreateData()");
    }
    rec.chunkstart[nb] = static_cast<int32_t>(w);
    ++nb;
    cur_start = w;
    counted = w;
    i = eol;
  }
  comp.Add(data + counted, static_cast<size_t>(w - counted), nuc);

  if (nb > 0) {
    if (w - cur_start > 0)
      rec.chunksize[nb - 1] = static_cast<int32_t>(w - cur_start);
    else
      --nb;  // the last chunk has no letter
  }
  if (nb == 0) {
    // No header line is followed by a letter: every letter lies before the first header
    // (or there is none) and is still in place. The file is one chunk named after it.
    try {
      rec.chunkname.assign(1, name);
      rec.chunksize.assign(1, static_cast<int32_t>(census.letters));
      rec.chunkstart.assign(1, 0);
    } catch (const std::bad_alloc&) {
      AllocationError("chunkname", "CreateData()");
    }
    nb = 1;
    w = census.letters;
  } else {
    rec.chunkname.resize(static_cast<size_t>(nb));
    rec.chunksize.resize(static_cast<size_t>(nb));
    rec.chunkstart.resize(static_cast<size_t>(nb));
  }
  rec.data.resize(static_cast<size_t>(w));
  rec.size = static_cast<int32_t>(w);
  rec.nbchunks = static_cast<int32_t>(nb);

  int64_t nuc_count[4] = {};
  int64_t tri_count[64] = {};
  comp.Totals(nuc_count, tri_count);
  // Composition of both strands.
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

}  // namespace

int ParseFastaBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec,
                     std::string& error, std::FILE* warnings) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  Census census;
  if (Validate(name, p, n, census, error, warnings) != 0) return 1;
  rec.filename = name;
  Fill(name, p, n, census, rec);
  return 0;
}

int CreateDataFromBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec) {
  std::string error;
  if (ParseFastaBuffer(name, bytes, n, rec, error, stderr) != 0) FatalRaw(error.c_str());
  return 0;
}

int CreateData(const std::string& filename, SeqData& rec) {
  const int fd = open(filename.c_str(), O_RDONLY);
  if (fd < 0) {
    const int err = errno;
    std::fprintf(stderr, "* Error : unable to open \"%s\": errno = %d \n", filename.c_str(), err);
    ErrorExit();
  }
  // Read the whole file (regular file, pipe or terminal alike) into one buffer.
  size_t cap = 1 << 20;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    cap = static_cast<size_t>(st.st_size) + 1;  // +1 so that the end is seen in one read
  char* buf = static_cast<char*>(std::malloc(cap));
  if (buf == nullptr) AllocationError("buffer", "CreateData()");
  AdviseHugePages(buf, cap);
  size_t n = 0;
  for (;;) {
    if (n == cap) {
      const size_t grown = cap * 2;
      char* bigger = static_cast<char*>(std::realloc(buf, grown));
      if (bigger == nullptr) AllocationError("buffer", "CreateData()");
      buf = bigger;
      cap = grown;
      AdviseHugePages(buf, cap);
    }
    const ssize_t got = read(fd, buf + n, cap - n);
    if (got > 0) {
      n += static_cast<size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      std::fprintf(stderr, "* Error : unable to read \"%s\": errno = %d \n", filename.c_str(), err);
      ErrorExit();
    }
  }
  close(fd);
  CreateDataFromBuffer(filename, buf, n, rec);
  std::free(buf);
  return 0;
}

}  // namespace vrim
