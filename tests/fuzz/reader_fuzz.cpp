// libFuzzer target for the multi-FASTA reader. Every input is read by the reader and by a
// plain byte-at-a-time model of the same two passes; both must agree on the outcome (the
// same error text, or the same record), and an accepted record must keep its invariants.
// The reverse complement of the record is checked to be an involution as well.
// The input path around the passes is checked too: the input compressed as gzip (in one or
// two members, the split chosen by the input) must read as the plain input, and cut short
// must fail; an input that is FASTQ must read as the FASTA of its reads, as a plain model
// of the FASTQ records writes it.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sequence/codes.h"
#include "sequence/input_kind.h"
#include "sequence/input_read.h"
#include "sequence/seqdata.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "reader_fuzz: %s\n", what);
  std::abort();
}

bool IsHeader(int b) {
  return b == '>' || b == '#' || b == ':';
}
bool IsEol(int b) {
  return b == '\n' || b == '\r';
}

struct Model {
  std::string error;
  std::vector<uint8_t> data;
  std::vector<std::string> names;
  std::vector<int32_t> sizes, starts;
  int32_t nuc[4] = {};
  int32_t tri[64] = {};
};

// The reader as a byte-by-byte state machine, one call per byte, no look-ahead.
void ModelRead(const std::string& name, const uint8_t* p, size_t n, Model& m) {
  long line = 1, col = 1, letters = 0, headers = 0;
  for (size_t i = 0; i < n; ++i) {
    const int b = p[i];
    if (IsEol(b)) {
      ++line;
      col = 1;
    } else if (IsHeader(b)) {
      if (col != 1) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "invalid header char '%c' line %ld (%ld), column %ld", b,
                      line, (line + 1) / 2, col);
        m.error = buf;
        return;
      }
      ++headers;
      while (i + 1 < n && !IsEol(p[i + 1])) ++i;
      if (i + 1 < n) ++i;  // the line end itself
      ++line;
      col = 1;
    } else if (vrim::kByteToCode[b] >= 0) {
      ++letters;
      ++col;
    } else {
      ++col;
    }
  }
  if (letters == 0) {
    m.error = "empty";
    return;
  }
  m.data.assign(static_cast<size_t>(letters), 0);
  size_t w = 0;
  long open = 0, start = 0;
  int window[3], filled = 0;
  std::vector<std::string> names;
  std::vector<int32_t> sizes, starts;
  for (size_t i = 0; i < n; ++i) {
    const int b = p[i];
    if (IsHeader(b)) {
      if (open == 0) {
        w = 0;
      } else if (static_cast<long>(w) - start > 0) {
        sizes.back() = static_cast<int32_t>(w - start);
      } else {
        names.pop_back();
        sizes.pop_back();
        starts.pop_back();
        --open;
      }
      std::string nm;
      while (i + 1 < n && !IsEol(p[i + 1])) {
        ++i;
        if (nm.size() < 1024) nm.push_back(p[i] == ' ' || p[i] == '\t' ? '_' : char(p[i]));
      }
      names.push_back(nm);
      sizes.push_back(0);
      starts.push_back(static_cast<int32_t>(w));
      ++open;
      start = static_cast<long>(w);
      filled = 0;
      continue;
    }
    const int code = vrim::kByteToCode[b];
    if (code < 0) continue;
    m.data[w++] = static_cast<uint8_t>(code);
    const int u = code & 15;
    const int v = u <= 3 ? u : (u == 7 ? 3 : -1);
    if (v < 0) continue;
    ++m.nuc[v];
    if (filled == 3) {
      window[0] = window[1];
      window[1] = window[2];
      window[2] = v;
    } else {
      window[filled++] = v;
    }
    if (filled == 3) ++m.tri[16 * window[0] + 4 * window[1] + window[2]];
  }
  if (open > 0 && static_cast<long>(w) - start == 0) {
    names.pop_back();
    sizes.pop_back();
    starts.pop_back();
    --open;
  } else if (open > 0) {
    sizes.back() = static_cast<int32_t>(w - start);
  }
  if (open == 0) {
    names = {name};
    sizes = {static_cast<int32_t>(letters)};
    starts = {0};
    w = static_cast<size_t>(letters);
  }
  m.data.resize(w);
  m.names = names;
  m.sizes = sizes;
  m.starts = starts;
  const int32_t at = m.nuc[0] + m.nuc[3], cg = m.nuc[1] + m.nuc[2];
  m.nuc[0] = m.nuc[3] = at;
  m.nuc[1] = m.nuc[2] = cg;
  int32_t before[64];
  for (int k = 0; k < 64; ++k) before[k] = m.tri[k];
  for (int k = 0; k < 64; ++k) {
    const int x = k >> 4, y = (k >> 2) & 3, z = k & 3;
    m.tri[k] = before[k] + before[16 * (3 - z) + 4 * (3 - y) + (3 - x)];
  }
}

// bytes as one gzip member.
std::string GzipMember(const uint8_t* p, size_t n) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) Fail("deflate");
  std::string out(deflateBound(&z, n) + 32, '\0');
  z.next_in = const_cast<Bytef*>(p);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("deflate end");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool SameRecord(const vrim::SeqData& a, const vrim::SeqData& b) {
  return a.data == b.data && a.chunkname == b.chunkname && a.chunkword == b.chunkword &&
         a.chunksize == b.chunksize && a.chunkstart == b.chunkstart &&
         std::equal(a.nuc_count, a.nuc_count + 4, b.nuc_count) &&
         std::equal(a.trinuc_count, a.trinuc_count + 64, b.trinuc_count);
}

struct Outcome {
  int rc = 0;
  std::string error;
  vrim::SeqData rec;
};

Outcome ReadInput(const std::string& bytes) {
  Outcome o;
  o.rc = vrim::ParseInputBuffer("fuzz.fa", bytes.data(), bytes.size(), o.rec, o.error, nullptr);
  return o;
}

// The FASTQ records as FASTA text (a '>' line and the sequence lines of each), or false for
// a malformed file: no '@' at a record start, no '+' line, quality and sequence lengths apart.
bool FastqModel(const uint8_t* p, size_t n, std::string& fasta) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(p[i]));
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  auto text_len = [](const std::string& l) {
    size_t e = l.size();
    while (e > 0 && (l[e - 1] == '\r' || l[e - 1] == '\n')) --e;
    return e;
  };
  size_t k = 0;
  while (k < lines.size()) {
    if (text_len(lines[k]) == 0 && lines[k].find_first_not_of('\r') == std::string::npos) {
      ++k;
      continue;
    }
    if (lines[k][0] != '@') return false;
    fasta += ">" + lines[k].substr(1) + "\n";
    ++k;
    size_t letters = 0;
    while (k < lines.size() && (lines[k].empty() || (lines[k][0] != '+' && lines[k][0] != '@'))) {
      letters += text_len(lines[k]);
      fasta += lines[k] + "\n";
      ++k;
    }
    if (k == lines.size() || lines[k][0] != '+') return false;
    ++k;
    size_t quality = 0;
    while (k < lines.size() && quality < letters) quality += text_len(lines[k++]);
    if (quality != letters) return false;
  }
  return true;
}

void CheckInputPath(const uint8_t* bytes, size_t n) {
  const std::string plain(reinterpret_cast<const char*>(bytes), n);
  const Outcome direct = ReadInput(plain);  // raw gzip-looking inputs land in inflate
  if (vrim::IsGzip(bytes, n)) return;
  // One member, or two split where the first byte says.
  const size_t cut = n == 0 ? 0 : bytes[0] % (n + 1);
  const std::string one = GzipMember(bytes, n);
  const std::string two = GzipMember(bytes, cut) + GzipMember(bytes + cut, n - cut);
  for (const std::string* gz : {&one, &two}) {
    const Outcome z = ReadInput(*gz);
    if (z.rc != direct.rc || z.error != direct.error) Fail("gzip outcome differs from plain");
    if (z.rc == 0 && !SameRecord(z.rec, direct.rec)) Fail("gzip record differs from plain");
    const Outcome cut_short = ReadInput(gz->substr(0, gz->size() - 1 - cut % 8));
    if (cut_short.rc == 0) Fail("truncated gzip accepted");
  }
  if (!vrim::LooksFastq(bytes, n)) return;
  if (direct.rc != 0 && direct.error.find("does not look like") != std::string::npos) return;
  std::string fasta;
  if (!FastqModel(bytes, n, fasta)) {
    if (direct.rc == 0) Fail("malformed FASTQ accepted");
    return;
  }
  vrim::SeqData rec;
  std::string error;
  const int rc = vrim::ParseFastaBuffer("fuzz.fa", fasta.data(), fasta.size(), rec, error, nullptr);
  if (rc != direct.rc) Fail("FASTQ outcome differs from its FASTA");
  if (rc == 0 && !SameRecord(rec, direct.rec)) Fail("FASTQ record differs from its FASTA");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  CheckInputPath(bytes, n);
  const std::string name = "fuzz.fa";
  vrim::SeqData rec;
  std::string error;
  const int rc =
      vrim::ParseFastaBuffer(name, reinterpret_cast<const char*>(bytes), n, rec, error, nullptr);
  Model m;
  ModelRead(name, bytes, n, m);

  if (rc != 0) {
    if (m.error.empty()) Fail("reader rejects an input the model accepts");
    const bool model_empty = m.error == "empty";
    const bool reader_empty = error.find("* Error : empty file") == 0;
    if (model_empty != reader_empty) Fail("different kinds of error");
    if (!reader_empty) {
      // Same position and byte in the invalid header message.
      const std::string tail = m.error.substr(m.error.find("line ") + 5);
      long line = 0, wline = 0, col = 0;
      if (std::sscanf(tail.c_str(), "%ld (%ld), column %ld", &line, &wline, &col) != 3)
        Fail("model message");
      char expect[256];
      std::snprintf(expect, sizeof expect, "on Unix line %ld (Windows line %ld), column %ld\n",
                    line, wline, col);
      if (error.find(expect) == std::string::npos) Fail("invalid header position differs");
    }
    return 0;
  }
  if (!m.error.empty()) Fail("reader accepts an input the model rejects");

  // Agreement with the model.
  if (rec.data != m.data) Fail("data differs");
  if (rec.chunkname != m.names) Fail("names differ");
  if (rec.chunksize != m.sizes) Fail("sizes differ");
  if (rec.chunkstart != m.starts) Fail("starts differ");
  for (int k = 0; k < 4; ++k)
    if (rec.nuc_count[k] != m.nuc[k]) Fail("nuc_count differs");
  for (int k = 0; k < 64; ++k)
    if (rec.trinuc_count[k] != m.tri[k]) Fail("trinuc_count differs");

  // Invariants of the record.
  if (rec.nbchunks < 1 || static_cast<size_t>(rec.nbchunks) != rec.chunksize.size() ||
      rec.chunkname.size() != rec.chunksize.size() || rec.chunkstart.size() != rec.chunksize.size())
    Fail("chunk table size");
  int64_t total = 0;
  for (int32_t c = 0; c < rec.nbchunks; ++c) {
    if (rec.chunksize[c] < 1) Fail("empty chunk");
    if (rec.chunkstart[c] != total) Fail("chunk start");
    total += rec.chunksize[c];
  }
  if (total != rec.size || static_cast<size_t>(rec.size) != rec.data.size()) Fail("size");
  for (uint8_t c : rec.data)
    if (c >= 32) Fail("letter code out of range");

  std::vector<uint8_t> rev, back;
  vrim::CreateDataReverseComplement(rec.data.data(), rec.size, rec.nbchunks, rec.chunksize.data(),
                                    rec.chunkstart.data(), rev);
  vrim::CreateDataReverseComplement(rev.data(), rec.size, rec.nbchunks, rec.chunksize.data(),
                                    rec.chunkstart.data(), back);
  // U complements to A, which complements to T: compare through U -> T.
  for (int32_t i = 0; i < rec.size; ++i) {
    const uint8_t c = rec.data[i];
    const uint8_t expect = (c & 15) == 7 ? static_cast<uint8_t>(c - 4) : c;
    if (back[i] != expect) Fail("reverse complement is not an involution");
  }
  return 0;
}
