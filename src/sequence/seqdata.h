// One input file as letter codes, with its chunk table and composition counts.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/options.h"

namespace vrim {

struct SeqData {
  std::string filename;
  std::vector<uint8_t> data;  // letter codes of all chunks, back to back
  int32_t size = 0;
  int32_t nbchunks = 0;
  std::vector<std::string> chunkname;  // whole header line, blanks written as '_'
  std::vector<std::string> chunkword;  // the header's first word (up to the first blank)
  std::vector<int32_t> chunksize;
  std::vector<int32_t> chunkstart;
  int32_t nuc_count[4] = {};      // A, C, G, T (U as T), symmetrised
  int32_t trinuc_count[64] = {};  // 16x + 4y + z, symmetrised
  std::vector<uint8_t> data_rev;  // first record: reverse complement, chunk by chunk
};

// The longest of the chunks [first, end) of a chunk-size array (0 for none).
inline int64_t LongestChunk(const int32_t* chunksize, int32_t first, int32_t end) {
  int32_t longest = 0;
  for (int32_t c = first; c < end; ++c) longest = std::max(longest, chunksize[c]);
  return longest;
}

// Chunk c's name in the given style; the full name when the reader kept no first word.
inline const std::string& ChunkName(const SeqData& s, int32_t c, NameStyle style) {
  const size_t i = static_cast<size_t>(c);
  if (style == NameStyle::kWord && i < s.chunkword.size()) return s.chunkword[i];
  return s.chunkname[i];
}

// Gives every record whose name in style is empty (a bare '>' line) the name
// "unnamed_<record number>", so that formats with a name column keep their columns; one
// warning on warnings names the file and the count.
void NameEmptyRecords(SeqData& rec, NameStyle style, std::FILE* warnings);

// Reads a multi-FASTA or FASTQ file, plain or gzip-compressed ("-" is standard input), into
// rec (two passes over one in-memory copy). Every failure ends the process with its
// message; returns 0.
int CreateData(const std::string& filename, SeqData& rec);
// The same on bytes already in memory; name is used in messages and for a nameless chunk.
int CreateDataFromBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec);
// The input path on bytes in memory, which never ends the process on bad input: gzip data
// decompressed, sequence text checked (binary refused, protein warned about), FASTQ read as
// its reads, then the FASTA passes. Returns 0, or 1 with the error text in error.
int ParseInputBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec,
                     std::string& error, std::FILE* warnings);
// The same on decompressed text, which a FASTQ file has rewritten in place.
int ParseTextBuffer(const std::string& name, uint8_t* p, size_t n, SeqData& rec, std::string& error,
                    std::FILE* warnings);
// The reader itself, which never ends the process on bad input: returns 0 on success, or 1
// with the input-file error text (exactly as CreateData prints it) in error. Warnings are
// written to warnings unless it is null. Allocation failures still end the process.
int ParseFastaBuffer(const std::string& name, const char* bytes, size_t n, SeqData& rec,
                     std::string& error, std::FILE* warnings);

// Reverse complement of every chunk in its own range; returns 0.
int CreateDataReverseComplement(const uint8_t* data, int32_t size, int32_t nbchunks,
                                const int32_t* chunksize, const int32_t* chunkstart,
                                std::vector<uint8_t>& data_rev);

}  // namespace vrim
