// libFuzzer target for the multi-FASTA reader. Every input is read by the reader and by a
// plain byte-at-a-time model of the same two passes; both must agree on the outcome (the
// same error text, or the same record), and an accepted record must keep its invariants.
// The reverse complement of the record is checked to be an involution as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sequence/codes.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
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
