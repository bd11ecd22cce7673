#include "sequence/input_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/huge_pages.h"
#include "base/messages.h"
#include "sequence/codes.h"
#include "sequence/input_kind.h"

namespace vrim {
namespace {

constexpr size_t kReadBlock = size_t{1} << 20;

std::string FileError(const std::string& name, const char* cause) {
  return "* Error : file \"" + name + "\" : " + cause + "\n";
}

// Returns 0 while bytes stays within limit, else 1 with the error.
int CheckLimit(const std::string& name, size_t bytes, size_t limit, std::string& error) {
  if (bytes <= limit) return 0;
  char text[128];
  std::snprintf(text, sizeof text, "more than %zu bytes, beyond what one run can hold", limit);
  error = FileError(name, text);
  return 1;
}

// Sequence letters of the text read so far, counted only once it holds more bytes than
// letters allowed (letters never outnumber bytes): small inputs cost nothing.
struct LetterCount {
  int64_t max_letters = kMaxInputLetters;
  size_t counted = 0;      // bytes of out looked at
  int64_t letters = 0;     // letters among them (for FASTQ, twice the estimate)
  bool line_start = true;  // the next byte starts a line
  bool skip_line = false;  // the current line holds no sequence (header, '+' line)

  // Returns 0 while out holds at most max_letters letters, else 1 with the error.
  int Check(const std::string& name, const ByteBuffer& out, std::string& error) {
    if (out.n <= static_cast<size_t>(max_letters)) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out.p);
    const bool fastq = p[0] == '@';
    for (size_t i = counted; i < out.n; ++i) {
      const uint8_t b = p[i];
      if (b == '\n' || b == '\r') {
        line_start = true;
        skip_line = false;
        continue;
      }
      if (line_start)
        skip_line = b == '>' || b == '#' || b == ':' || (fastq && (b == '@' || b == '+'));
      line_start = false;
      if (!skip_line && kByteToCode[b] >= 0) ++letters;
    }
    counted = out.n;
    if ((fastq ? letters / 2 : letters) <= max_letters) return 0;
    error = "* Error : file \"" + name + "\" holds more than " + std::to_string(max_letters) +
            " letters, beyond what a sequence can hold\n";
    return 1;
  }
};

// One open input: a file or standard input, read in blocks.
struct Source {
  int fd = -1;
  bool owned = false;
  ~Source() {
    if (owned) close(fd);
  }
  // Up to want bytes into p; returns the count (0 at the end) or -1 with errno set.
  ssize_t Read(void* p, size_t want) {
    for (;;) {
      const ssize_t got = read(fd, p, want);
      if (got >= 0 || errno != EINTR) return got;
    }
  }
};

// "* Error : unable to <what> "<name>": errno = <errno>": a failed open or read. A failed
// read also says what the number means ("Is a directory" for a folder given as input, or
// behind "-").
std::string SystemError(const char* what, const std::string& name) {
  const int err = errno;
  char tail[48];
  std::snprintf(tail, sizeof tail, "\": errno = %d", err);
  const std::string cause =
      std::strcmp(what, "read") == 0 ? std::string(" (") + std::strerror(err) + ")" : "";
  return std::string("* Error : unable to ") + what + " \"" + name + tail + cause + " \n";
}

// The inflate side of a read: gzip members one after the other into out.
struct Inflater {
  z_stream z{};
  bool open = false;
  bool member_done = false;  // the last member ended; more input must start a new one
  // The first member's header, read to tell bgzip data (its extra field has the "BC"
  // subfield): that ends with an empty member, the end-of-file block.
  gz_header head{};
  Bytef extra[64];
  bool first_member = true;
  bool bgzf = false;
  size_t member_start = 0;  // out.n when the member started
  bool last_empty = false;  // the last member ended held no byte
  LetterCount letters;
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
  bool Start() {
    open = inflateInit2(&z, 15 + 16) == Z_OK;
    head.extra = extra;
    head.extra_max = sizeof extra;
    if (open) inflateGetHeader(&z, &head);
    return open;
  }
  // At the end of the first member: whether its header marked bgzip data.
  void NoteFirstMember() {
    if (!first_member) return;
    first_member = false;
    const size_t len = std::min<size_t>(head.extra_len, sizeof extra);
    for (size_t i = 0; head.done == 1 && i + 4 <= len; i += 4 + (extra[i + 2] | extra[i + 3] << 8))
      if (extra[i] == 'B' && extra[i + 1] == 'C') bgzf = true;
  }
};

// Feeds in[0..n) to the inflater, decompressing into out. Returns 0, or 1 with the error.
int InflateSome(const std::string& name, const uint8_t* in, size_t n, size_t limit, Inflater& f,
                ByteBuffer& out, std::string& error) {
  f.z.next_in = const_cast<Bytef*>(in);
  f.z.avail_in = static_cast<uInt>(n);
  while (f.z.avail_in > 0) {
    if (f.member_done) {
      // After a member: another member, or zero padding, which gzip also accepts.
      if (f.z.next_in[0] == 0) {
        ++f.z.next_in;
        --f.z.avail_in;
        continue;
      }
      if (f.z.next_in[0] != 0x1f) {
        error = FileError(name, "corrupt gzip data (unexpected bytes after a compressed member)");
        return 1;
      }
      inflateReset(&f.z);
      f.member_done = false;
      f.member_start = out.n;
    }
    if (out.cap - out.n < kReadBlock) {
      // out.n <= limit here, so the buffer always has room for at least one byte.
      out.Reserve(std::min(limit + 1, std::max(out.cap * 2, out.n + 4 * kReadBlock)));
    }
    const size_t room = std::min<size_t>(out.cap - out.n, UINT32_MAX);
    f.z.next_out = reinterpret_cast<Bytef*>(out.p + out.n);
    f.z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&f.z, Z_NO_FLUSH);
    out.n += room - f.z.avail_out;
    if (CheckLimit(name, out.n, limit, error) != 0) return 1;
    if (f.letters.Check(name, out, error) != 0) return 1;
    if (rc == Z_STREAM_END) {
      f.member_done = true;
      f.last_empty = out.n == f.member_start;
      f.NoteFirstMember();
    } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
      const std::string cause =
          std::string("corrupt gzip data (") + (f.z.msg ? f.z.msg : "invalid data") + ")";
      error = FileError(name, cause.c_str());
      return 1;
    } else if (rc == Z_MEM_ERROR) {
      AllocationError("inflate", "CreateData()");
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      error = FileError(name, "corrupt gzip data");
      return 1;
    }
  }
  return 0;
}

int FinishInflate(const std::string& name, const Inflater& f, std::string& error) {
  if (!f.member_done) {
    error = FileError(name, "truncated gzip data (the input ends inside a compressed member)");
    return 1;
  }
  // bgzip data cut at a block boundary inflates cleanly: only its missing end block tells.
  if (f.bgzf && !f.last_empty) {
    error = FileError(name, "truncated bgzip data (the input ends without its end-of-file block)");
    return 1;
  }
  return 0;
}

// Refuses the input once its first kilobytes are in when they are not sequence text.
int CheckSample(const std::string& name, const ByteBuffer& out, bool at_end, bool& checked,
                std::string& error) {
  if (checked || (out.n < kSampleBytes && !at_end)) return 0;
  checked = true;
  if (!LooksBinary(CountSample(reinterpret_cast<const uint8_t*>(out.p), out.n))) return 0;
  error = NotSequenceError(name);
  return 1;
}

// Opens the input; for a regular file, sets size_hint to its size.
int OpenSource(const std::string& name, Source& src, size_t& size_hint, std::string& error) {
  if (name == kStdinName) {
    src.fd = 0;
  } else {
    src.fd = open(name.c_str(), O_RDONLY);
    if (src.fd < 0) {
      error = SystemError("open", name);
      return 1;
    }
    src.owned = true;
  }
  struct stat st;
  size_hint = 0;
  if (fstat(src.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    size_hint = static_cast<size_t>(st.st_size);
  return 0;
}

// Up to want bytes of src into p; got is the count (0 at the end). Returns 0, or 1 with the
// error.
int ReadSome(const std::string& name, Source& src, void* p, size_t want, size_t& got,
             std::string& error) {
  const ssize_t n = src.Read(p, want);
  if (n < 0) {
    error = SystemError("read", name);
    return 1;
  }
  got = static_cast<size_t>(n);
  return 0;
}

// Reads into block (kReadBlock bytes) until it holds two bytes or the input ends.
int ReadHead(const std::string& name, Source& src, uint8_t* block, size_t& head_n,
             std::string& error) {
  head_n = 0;
  while (head_n < 2) {
    size_t got = 0;
    if (ReadSome(name, src, block + head_n, kReadBlock - head_n, got, error) != 0) return 1;
    if (got == 0) break;
    head_n += got;
  }
  return 0;
}

// Plain text: the head, then the rest of the input read straight into out.
int ReadPlain(const std::string& name, Source& src, size_t size_hint, size_t limit,
              const uint8_t* head, size_t head_n, ByteBuffer& out, std::string& error,
              LetterCount& letters) {
  if (CheckLimit(name, size_hint, limit, error) != 0) return 1;
  // +1 so that the end of a regular file is seen without growing the buffer.
  out.Reserve(std::max(size_hint + 1, std::max(head_n, kReadBlock)));
  std::memcpy(out.p, head, head_n);
  out.n = head_n;
  bool checked = false;
  for (;;) {
    if (CheckSample(name, out, false, checked, error) != 0) return 1;
    if (out.n == out.cap) {
      if (CheckLimit(name, out.n, limit, error) != 0) return 1;
      out.Reserve(std::min(limit + 1, out.cap * 2));
    }
    size_t got = 0;
    if (ReadSome(name, src, out.p + out.n, out.cap - out.n, got, error) != 0) return 1;
    if (got == 0) break;
    out.n += got;
    if (CheckLimit(name, out.n, limit, error) != 0) return 1;
    if (letters.Check(name, out, error) != 0) return 1;
  }
  // The head alone may be the whole input.
  if (letters.Check(name, out, error) != 0) return 1;
  return CheckSample(name, out, true, checked, error);
}

// gzip data: the head, then block after block of the input (block holds the head at first),
// decompressed into out.
int ReadGzip(const std::string& name, Source& src, size_t size_hint, size_t limit, uint8_t* block,
             size_t head_n, ByteBuffer& out, std::string& error, int64_t max_letters) {
  Inflater f;
  if (!f.Start()) AllocationError("inflate", "CreateData()");
  f.letters.max_letters = max_letters;
  out.Reserve(std::min(limit + 1, std::max(4 * size_hint, 4 * kReadBlock)));
  bool checked = false;
  size_t raw = head_n;
  size_t block_n = head_n;
  for (;;) {
    if (InflateSome(name, block, block_n, limit, f, out, error) != 0) return 1;
    if (CheckSample(name, out, false, checked, error) != 0) return 1;
    if (ReadSome(name, src, block, kReadBlock, block_n, error) != 0) return 1;
    if (block_n == 0) break;
    raw += block_n;
    if (CheckLimit(name, raw, limit, error) != 0) return 1;
  }
  if (FinishInflate(name, f, error) != 0) return 1;
  return CheckSample(name, out, true, checked, error);
}

}  // namespace

ByteBuffer::~ByteBuffer() {
  std::free(p);
}

void ByteBuffer::Reserve(size_t want) {
  if (want <= cap) return;
  char* bigger = static_cast<char*>(std::realloc(p, want));
  if (bigger == nullptr) AllocationError("buffer", "CreateData()");
  p = bigger;
  cap = want;
  AdviseHugePages(p, cap);
}

size_t InputByteLimit() {
  // 2^31 letters with three bytes more for each: 8 GiB.
  size_t limit = size_t{1} << 33;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) limit = std::min(limit, static_cast<size_t>(pages) * page);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
      limit = std::min(limit, static_cast<size_t>(rl.rlim_cur));
  }
  return limit;
}

int InflateBuffer(const std::string& name, const uint8_t* in, size_t n, size_t limit,
                  ByteBuffer& out, std::string& error, int64_t max_letters) {
  Inflater f;
  if (!f.Start()) AllocationError("inflate", "CreateData()");
  f.letters.max_letters = max_letters;
  out.Reserve(std::min(limit + 1, 4 * n + kReadBlock));
  if (InflateSome(name, in, n, limit, f, out, error) != 0) return 1;
  return FinishInflate(name, f, error);
}

int ReadInputBytes(const std::string& name, size_t limit, ByteBuffer& out, std::string& error,
                   int64_t max_letters) {
  Source src;
  size_t size_hint = 0;
  if (OpenSource(name, src, size_hint, error) != 0) return 1;
  // The first bytes tell plain text from gzip data.
  std::unique_ptr<uint8_t[]> block(new uint8_t[kReadBlock]);
  size_t head_n = 0;
  if (ReadHead(name, src, block.get(), head_n, error) != 0) return 1;
  if (IsGzip(block.get(), head_n))
    return ReadGzip(name, src, size_hint, limit, block.get(), head_n, out, error, max_letters);
  LetterCount letters;
  letters.max_letters = max_letters;
  return ReadPlain(name, src, size_hint, limit, block.get(), head_n, out, error, letters);
}

}  // namespace vrim
