// Reader throughput: builds a 52 MB multi-FASTA of many records under /tmp (from the
// H. pylori genome of the shared data, repeated, or random letters when it is missing) and
// reports the MB/s of CreateData, file reading included, best of five runs; then the same
// file gzip-compressed (gzip -6), in MB/s of decompressed text.
//   read_bench [genome.fa.gz] [output.fa]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sequence/seqdata.h"

namespace {

constexpr size_t kTarget = 52u << 20;

std::string LoadGenome(const std::string& gz) {
  std::string letters;
  const std::string cmd = "gzip -dc '" + gz + "' 2>/dev/null";
  std::FILE* in = popen(cmd.c_str(), "r");
  if (in == nullptr) return letters;
  char line[1 << 16];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    if (line[0] == '>') continue;
    for (char* c = line; *c; ++c)
      if (*c != '\n' && *c != '\r') letters.push_back(*c);
  }
  pclose(in);
  return letters;
}

void WriteFile(const std::string& path, std::string genome) {
  if (genome.empty()) {
    std::srand(1);
    genome.resize(1 << 21);
    for (char& c : genome) c = "ACGT"[std::rand() & 3];
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  size_t written = 0, pos = 0;
  unsigned seed = 7;
  for (int rec = 0; written < kTarget; ++rec) {
    seed = seed * 1103515245u + 12345u;
    const size_t len = 2000 + (seed >> 8) % 40000;  // records of 2 to 42 kb
    written += std::fprintf(out, ">record_%d length %zu\n", rec, len);
    for (size_t done = 0; done < len && written < kTarget;) {
      const size_t n = std::min<size_t>(60, len - done);
      for (size_t k = 0; k < n; ++k) {
        std::fputc(genome[pos], out);
        pos = (pos + 1) % genome.size();
      }
      std::fputc('\n', out);
      done += n;
      written += n + 1;
    }
  }
  std::fclose(out);
}

double FileMB(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const double mb = static_cast<double>(std::ftell(f)) / 1e6;
  std::fclose(f);
  return mb;
}

// Best of five reads of path; the rate is of text_mb (the file's own size when 0).
double Measure(const std::string& path, const char* label, double text_mb = 0) {
  double best = 1e30;
  vrim::SeqData rec;
  for (int run = 0; run < 5; ++run) {
    vrim::SeqData r;
    const auto t0 = std::chrono::steady_clock::now();
    vrim::CreateData(path, r);
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    rec = std::move(r);
  }
  const double mb = text_mb > 0 ? text_mb : FileMB(path);
  std::printf("%s (%s): %.1f MB of text, %d records, %d letters; best %.3f s = %.0f MB/s\n",
              path.c_str(), label, mb, rec.nbchunks, rec.size, best, mb / best);
  return mb;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gz = argc > 1 ? argv[1] : "/work/shared/data/hpylori_G27.fa.gz";
  const std::string path = argc > 2 ? argv[2] : "/tmp/vrim_read_bench.fa";
  WriteFile(path, LoadGenome(gz));
  const double mb = Measure(path, "plain");
  const std::string packed = path + ".gz";
  const std::string cmd = "gzip -6 -c '" + path + "' > '" + packed + "'";
  if (std::system(cmd.c_str()) != 0) return 1;
  Measure(packed, "gzip", mb);
  std::remove(gz.c_str());
  return 0;
}
