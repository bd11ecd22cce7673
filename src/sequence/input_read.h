// Raw input bytes: a file or standard input ("-") read whole into one buffer, gzip members
// decompressed on the way, never more bytes than one run can hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vrim {

// A malloc'ed byte buffer that grows by realloc (which remaps large blocks instead of
// copying them) and is freed with its owner.
struct ByteBuffer {
  char* p = nullptr;
  size_t n = 0;    // bytes held
  size_t cap = 0;  // bytes allocated
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();
  // Room for at least want bytes; ends the process when memory runs out.
  void Reserve(size_t want);
};

// The name that stands for standard input.
inline constexpr const char kStdinName[] = "-";

// Raw input bytes beyond this bound stop the read: the letters of one run fit 32 bits, and
// headers, line ends (and FASTQ quality lines) get a generous allowance; never more than
// the machine's memory or the process's address-space limit.
size_t InputByteLimit();

// True when the bytes start with the gzip magic number.
inline bool IsGzip(const uint8_t* p, size_t n) {
  return n >= 2 && p[0] == 0x1f && p[1] == 0x8b;
}

// The most letters one input may hold: the record counts them in signed 32 bits.
inline constexpr int64_t kMaxInputLetters = INT32_MAX;

// Reads the input called name ("-" for standard input) into out, decompressing gzip data
// (any number of members); refuses binary data once its first kilobytes are in. Returns 0,
// or 1 with a one-line error text. At most limit bytes are kept (after decompression), and
// the read stops once the text holds more than max_letters sequence letters (an endless
// stream or a gzip bomb ends there, its memory about the letters read); in FASTQ text,
// where quality lines may hold letters too, half the letters outside '@' and '+' lines are
// taken, which never counts more than the sequence lines hold.
int ReadInputBytes(const std::string& name, size_t limit, ByteBuffer& out, std::string& error,
                   int64_t max_letters = kMaxInputLetters);

// Decompresses the gzip members of in[0..n) into out (at most limit bytes, and letters as
// ReadInputBytes counts them up to max_letters). Returns 0, or 1 with a one-line error text
// naming name.
int InflateBuffer(const std::string& name, const uint8_t* in, size_t n, size_t limit,
                  ByteBuffer& out, std::string& error, int64_t max_letters = kMaxInputLetters);

}  // namespace vrim
