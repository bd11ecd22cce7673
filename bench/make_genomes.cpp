// Writes a pair of eukaryote-like genomes for whole-genome alignment benchmarks.
//
//   make_genomes [--seed N] [--width W] SIZE A.fa B.fa truth.tsv
//
// SIZE is the length of the first genome: a number of letters, or with a suffix k/kb, M/Mb
// or G/Gb (for example 10M, 30Mb, 2500k, 1e6).
//
// Genome A:
//  - unique sequence laid out in isochores of 100-300 kb, each with its own GC content drawn
//    uniformly in 35-50%;
//  - about 35% of the letters in interspersed repeats from 60 families (consensus lengths
//    300-6000 letters, family abundances uneven); each copy is the whole consensus or a
//    truncated piece of it (3' end kept for long families, as for retrotransposons), diverged
//    5-25% from the consensus by substitutions and small indels, on either strand;
//  - about 1% of the letters in microsatellites: tandem copies of a 1-6 letter unit, 20-200
//    letters in all, with a little point noise;
//  - repeats and microsatellites are in lower case (soft-masked), the rest upper case;
//  - split into chromosomes A_chr1.. (one per ~10 Mb, at least one, lengths uneven).
//
// Genome B is A after 30 inversions and 30 translocations (segments of 10 kb - 1 Mb, scaled
// down to at most 2% of the genome each on small genomes; a translocated segment is cut out
// and inserted at a random place, possibly on another chromosome, in either orientation), then
// 8% substitutions (transitions twice as likely as transversions in all) and indels of 1-10
// letters at a tenth of the substitution rate. Letters of B keep the case of the letters of A
// they come from; inserted letters take the case of the letter before them. Chromosome i of B
// (B_chr<i>) comes from chromosome i of A, with the translocated pieces that landed there.
//
// truth.tsv lists every piece of B with its origin in A, 0-based half-open coordinates:
//   type  a_chrom  a_start  a_end  b_chrom  b_start  b_end  strand
// type is inversion, translocation or collinear (the stretches between events).
//
// Everything is drawn from one xoshiro256** stream seeded by splitmix64 from --seed (default
// 20240601), so the same arguments always give the same files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- random numbers

struct Rng {
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (auto& x : s) {  // splitmix64
      seed += 0x9e3779b97f4a7c15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      x = z ^ (z >> 31);
    }
  }
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t Next() {  // xoshiro256**
    const uint64_t r = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return r;
  }
  double Uniform() { return (Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }                             // [0, n)
  int64_t Between(int64_t lo, int64_t hi) { return lo + (int64_t)Below(hi - lo + 1); }  // [lo, hi]
  double LogUniform(double lo, double hi) { return std::exp(Uniform(std::log(lo), std::log(hi))); }
  // Probability p as a threshold on Next(), for fast per-letter draws.
  static uint64_t Threshold(double p) {
    if (p <= 0) return 0;
    if (p >= 1) return UINT64_MAX;
    return (uint64_t)(p * 18446744073709551616.0);
  }
};

// ---------------------------------------------------------------- letters

constexpr char kUpper[4] = {'A', 'C', 'G', 'T'};

int Code(char c) {
  switch (c | 0x20) {
    case 'a':
      return 0;
    case 'c':
      return 1;
    case 'g':
      return 2;
    case 't':
      return 3;
  }
  return -1;
}

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
char WithCase(int code, bool lower) {
  return lower ? (char)(kUpper[code] | 0x20) : kUpper[code];
}

char Complement(char c) {
  switch (c) {
    case 'A':
      return 'T';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    case 'T':
      return 'A';
    case 'a':
      return 't';
    case 'c':
      return 'g';
    case 'g':
      return 'c';
    case 't':
      return 'a';
  }
  return c;
}

void ReverseComplement(std::string& s) {
  std::reverse(s.begin(), s.end());
  for (auto& c : s) c = Complement(c);
}

// A substitution of code c: the transition (A<->G, C<->T) with probability 2/3, otherwise one
// of the two transversions, so transitions are twice as frequent as transversions in all.
int Substitute(int c, Rng& rng) {
  const uint64_t r = rng.Below(6);
  if (r < 4) return c ^ 2;        // A(0)<->G(2), C(1)<->T(3)
  return r == 4 ? c ^ 1 : c ^ 3;  // the two transversions
}

// One random letter with GC fraction gc.
int RandomBase(double gc, Rng& rng) {
  const uint64_t r = rng.Next();
  const bool strong = (r >> 1) < Rng::Threshold(gc) >> 1;
  const bool second = r & 1;
  return strong ? (second ? 2 : 1) : (second ? 3 : 0);
}

// Copies src into dst with point changes: per letter, a substitution with probability sub and
// an indel with probability indel (half insertions, half deletions, lengths 1..max_indel
// uniform). Letters keep their case; inserted letters take the case of the letter before.
void Mutate(const char* src, size_t n, double sub, double indel, int max_indel, double gc, Rng& rng,
            std::string& dst) {
  const uint64_t t_sub = Rng::Threshold(sub);
  const uint64_t t_event = Rng::Threshold(sub + indel);
  for (size_t i = 0; i < n;) {
    const uint64_t r = rng.Next();
    const char c = src[i];
    if (r >= t_event) {
      dst.push_back(c);
      ++i;
      continue;
    }
    const int code = Code(c);
    if (r < t_sub) {
      dst.push_back(code < 0 ? c : WithCase(Substitute(code, rng), IsLower(c)));
      ++i;
      continue;
    }
    const int len = (int)rng.Between(1, max_indel);
    if (rng.Next() & 1) {  // insertion before letter i
      const bool lower = dst.empty() ? IsLower(c) : IsLower(dst.back());
      for (int k = 0; k < len; ++k) dst.push_back(WithCase(RandomBase(gc, rng), lower));
    } else {  // deletion of letters i..i+len-1
      i += (size_t)len;
    }
  }
}

// ---------------------------------------------------------------- genome A

struct Family {
  std::string consensus;  // lower case
  double weight;          // relative abundance
  double divergence;      // mean divergence of its copies
};

struct Composer {
  Rng& rng;
  std::string seq;
  size_t target;
  uint64_t repeat_letters = 0, micro_letters = 0;
  // Current isochore.
  size_t isochore_end = 0;
  double gc = 0.42;
  std::vector<Family> families;
  std::vector<double> cumulative;

  Composer(Rng& r, size_t t) : rng(r), target(t) { seq.reserve(t + 16384); }

  void MakeFamilies(int count) {
    double total = 0;
    for (int f = 0; f < count; ++f) {
      Family fam;
      const size_t len = (size_t)rng.LogUniform(300, 6000);
      const double fgc = rng.Uniform(0.35, 0.55);
      fam.consensus.resize(len);
      for (auto& c : fam.consensus) c = WithCase(RandomBase(fgc, rng), true);
      // Uneven abundances: a few families are far commoner than the rest.
      fam.weight = std::exp(rng.Uniform(-2.5, 2.5));
      fam.divergence = rng.Uniform(0.06, 0.23);
      total += fam.weight;
      families.push_back(std::move(fam));
    }
    double run = 0;
    for (auto& fam : families) {
      run += fam.weight / total;
      cumulative.push_back(run);
    }
  }

  void UpdateIsochore() {
    if (seq.size() >= isochore_end) {
      isochore_end = seq.size() + (size_t)rng.Between(100000, 300000);
      gc = rng.Uniform(0.35, 0.50);
    }
  }

  void AddUnique(size_t n) {
    while (n > 0) {
      UpdateIsochore();
      const size_t step = std::min(n, isochore_end - seq.size());
      const uint64_t t = Rng::Threshold(gc) >> 1;
      for (size_t k = 0; k < step; ++k) {
        const uint64_t r = rng.Next();
        const bool strong = (r >> 1) < t;
        const bool second = r & 1;
        seq.push_back(kUpper[strong ? (second ? 2 : 1) : (second ? 3 : 0)]);
      }
      n -= step;
    }
  }

  void AddRepeat() {
    const double u = rng.Uniform();
    size_t f = std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
    if (f >= families.size()) f = families.size() - 1;
    const Family& fam = families[f];
    const size_t len = fam.consensus.size();
    size_t from = 0, to = len;
    if (rng.Uniform() >= 0.35) {  // truncated copy
      const size_t piece = std::max<size_t>(50, (size_t)(len * rng.Uniform(0.05, 1.0)));
      if (piece < len) {
        if (len > 3000 && rng.Uniform() < 0.8)
          from = len - piece;  // 3' end kept
        else
          from = rng.Below(len - piece + 1);
        to = from + piece;
      }
    }
    const double div = std::clamp(fam.divergence + rng.Uniform(-0.03, 0.03), 0.05, 0.25);
    std::string copy;
    copy.reserve(to - from + 64);
    Mutate(fam.consensus.data() + from, to - from, div * 0.9, div * 0.1, 5, 0.42, rng, copy);
    if (rng.Next() & 1) ReverseComplement(copy);
    repeat_letters += copy.size();
    seq += copy;
  }

  void AddMicrosatellite() {
    const int unit_len = (int)rng.Between(1, 6);
    char unit[6];
    for (int k = 0; k < unit_len; ++k) unit[k] = WithCase((int)rng.Below(4), true);
    const size_t len = (size_t)rng.Between(20, 200);
    const uint64_t t_noise = Rng::Threshold(0.03);
    for (size_t k = 0; k < len; ++k) {
      const char c = unit[k % unit_len];
      seq.push_back(rng.Next() < t_noise ? WithCase(Substitute(Code(c), rng), true) : c);
    }
    micro_letters += len;
  }

  // Interleaves unique stretches (exponential lengths, mean 1.5 kb), repeat copies and
  // microsatellites, each kind added whenever its share so far is below its target.
  void Build(double repeat_share, double micro_share) {
    while (seq.size() < target) {
      const double n = (double)seq.size() + 1;
      if (repeat_letters < repeat_share * n && rng.Uniform() < 0.7) {
        AddRepeat();
      } else if (micro_letters < micro_share * n && rng.Uniform() < 0.5) {
        AddMicrosatellite();
      } else {
        const size_t len = 1 + (size_t)(-std::log(1.0 - rng.Uniform()) * 1500.0);
        AddUnique(len);
      }
    }
    seq.resize(target);
  }
};

// ---------------------------------------------------------------- rearrangements

struct Chrom {
  std::string name;
  std::string seq;
};

struct Event {
  bool inversion;
  int chrom;
  size_t start, end;    // on A
  int dest_chrom = -1;  // translocations: the piece is inserted before A letter dest_pos
  size_t dest_pos = 0;
  bool reverse = false;  // orientation in B
};

// A piece of B: a stretch of A, in either orientation.
struct Piece {
  const char* type;
  int chrom;
  size_t start, end;
  bool reverse;
};

struct Placed {
  Piece piece;
  int b_chrom;
  size_t b_start, b_end;
};

bool Overlaps(const std::vector<Event>& events, int chrom, size_t start, size_t end, size_t gap) {
  for (const auto& e : events)
    if (e.chrom == chrom && start < e.end + gap && e.start < end + gap) return true;
  return false;
}

bool InsideEvent(const std::vector<Event>& events, int chrom, size_t pos, size_t gap) {
  for (const auto& e : events)
    if (e.chrom == chrom && pos + gap > e.start && pos < e.end + gap) return true;
  return false;
}

// Chooses disjoint event intervals (at least 1 kb apart, none across a chromosome end) and the
// insertion points of the translocations, outside every event.
std::vector<Event> DrawEvents(const std::vector<Chrom>& chroms, size_t genome, int inversions,
                              int translocations, Rng& rng) {
  const int count = inversions + translocations;
  double max_len = std::min(1e6, 0.02 * (double)genome);
  double min_len = std::min(1e4, max_len / 10);
  // The events together may not take more than half the genome.
  const double mean_len = (max_len - min_len) / std::log(max_len / min_len);
  if (mean_len * count > 0.5 * (double)genome) {
    const double scale = 0.5 * (double)genome / (mean_len * count);
    max_len *= scale;
    min_len *= scale;
  }
  const size_t gap = std::min<size_t>(1000, genome / (size_t)(count * 20) + 1);
  std::vector<Event> events;
  std::vector<int> order;
  for (int k = 0; k < count; ++k) order.push_back(k < inversions ? 1 : 0);
  for (int k = count - 1; k > 0; --k) std::swap(order[k], order[rng.Below(k + 1)]);
  for (int k = 0; k < count; ++k) {
    double len_goal = rng.LogUniform(min_len, max_len);
    for (int tries = 0;; ++tries) {
      if (tries % 200 == 199) len_goal *= 0.7;
      const size_t len = std::max<size_t>(50, (size_t)len_goal);
      // Chromosome drawn in proportion to its length.
      size_t at = rng.Below(genome);
      int c = 0;
      while (at >= chroms[c].seq.size()) at -= chroms[c++].seq.size();
      if (chroms[c].seq.size() < len + 2 * gap) continue;
      const size_t start = gap + rng.Below(chroms[c].seq.size() - len - 2 * gap + 1);
      if (Overlaps(events, c, start, start + len, gap)) {
        if (tries > 100000) {
          std::fprintf(stderr, "make_genomes: cannot place %d rearrangements\n", count);
          std::exit(1);
        }
        continue;
      }
      Event e;
      e.inversion = order[k] == 1;
      e.chrom = c;
      e.start = start;
      e.end = start + len;
      events.push_back(e);
      break;
    }
  }
  for (auto& e : events) {
    if (e.inversion) {
      e.reverse = true;
      continue;
    }
    e.reverse = rng.Next() & 1;
    for (int tries = 0;; ++tries) {
      size_t at = rng.Below(genome);
      int c = 0;
      while (at >= chroms[c].seq.size()) at -= chroms[c++].seq.size();
      if (tries < 100000 && InsideEvent(events, c, at, gap)) continue;
      e.dest_chrom = c;
      e.dest_pos = at;
      break;
    }
  }
  return events;
}

// The pieces of each B chromosome, in order.
std::vector<std::vector<Piece>> Layout(const std::vector<Chrom>& chroms,
                                       const std::vector<Event>& events) {
  std::vector<std::vector<Piece>> layout(chroms.size());
  for (size_t c = 0; c < chroms.size(); ++c) {
    // Cut points: event ends and translocation insertion points on this chromosome.
    struct Mark {
      size_t pos;
      int kind;  // 0: insertion here, 1: event starts here
      const Event* e;
    };
    std::vector<Mark> marks;
    for (const auto& e : events) {
      if ((size_t)e.chrom == c) marks.push_back({e.start, 1, &e});
      if (!e.inversion && (size_t)e.dest_chrom == c) marks.push_back({e.dest_pos, 0, &e});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& x, const Mark& y) {
      return x.pos != y.pos ? x.pos < y.pos : x.kind < y.kind;
    });
    size_t pos = 0;
    auto& out = layout[c];
    auto collinear = [&](size_t to) {
      if (to > pos) out.push_back({"collinear", (int)c, pos, to, false});
      pos = std::max(pos, to);
    };
    for (const auto& m : marks) {
      collinear(m.pos);
      const Event& e = *m.e;
      if (m.kind == 0) {
        out.push_back({"translocation", e.chrom, e.start, e.end, e.reverse});
      } else {
        if (e.inversion) out.push_back({"inversion", e.chrom, e.start, e.end, true});
        pos = e.end;  // a translocated stretch is left out here
      }
    }
    collinear(chroms[c].seq.size());
  }
  return layout;
}

// ---------------------------------------------------------------- output

void WriteFasta(const std::string& path, const std::vector<Chrom>& chroms, size_t width) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::vector<char> buf(1 << 20);
  std::setvbuf(f, buf.data(), _IOFBF, buf.size());
  for (const auto& c : chroms) {
    std::fprintf(f, ">%s\n", c.name.c_str());
    for (size_t i = 0; i < c.seq.size(); i += width) {
      std::fwrite(c.seq.data() + i, 1, std::min(width, c.seq.size() - i), f);
      std::fputc('\n', f);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

bool ParseSize(const char* text, size_t& out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || v <= 0) return false;
  std::string unit(end);
  for (auto& ch : unit) ch = (char)std::tolower((unsigned char)ch);
  if (unit.empty() || unit == "b" || unit == "bp") {
  } else if (unit == "k" || unit == "kb") {
    v *= 1e3;
  } else if (unit == "m" || unit == "mb") {
    v *= 1e6;
  } else if (unit == "g" || unit == "gb") {
    v *= 1e9;
  } else {
    return false;
  }
  out = (size_t)std::llround(v);
  return out > 0;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: make_genomes [--seed N] [--width W] SIZE A.fa B.fa truth.tsv\n"
               "  SIZE: letters of the first genome, e.g. 10M, 30Mb, 500k, 2000000\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 20240601;
  size_t width = 60;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--width" && i + 1 < argc) {
      width = std::strtoull(argv[++i], nullptr, 10);
      if (width == 0) Usage();
    } else if (a == "-h" || a == "--help") {
      Usage();
    } else {
      pos.push_back(a);
    }
  }
  size_t genome = 0;
  if (pos.size() != 4 || !ParseSize(pos[0].c_str(), genome)) Usage();
  if (genome < 10000) {
    std::fprintf(stderr, "make_genomes: SIZE must be at least 10 kb\n");
    return 2;
  }

  Rng rng(seed);
  Composer comp(rng, genome);
  comp.MakeFamilies(60);
  comp.Build(0.35, 0.01);

  // Chromosomes: one per ~10 Mb, lengths drawn between 0.6 and 1.4 of the mean.
  const size_t nchrom = std::max<size_t>(1, (size_t)std::llround(genome / 1e7));
  std::vector<double> share(nchrom);
  double total = 0;
  for (auto& s : share) total += (s = rng.Uniform(0.6, 1.4));
  std::vector<Chrom> a(nchrom);
  size_t at = 0;
  for (size_t c = 0; c < nchrom; ++c) {
    const size_t len = c + 1 == nchrom ? genome - at : (size_t)(genome * share[c] / total);
    a[c].name = "A_chr" + std::to_string(c + 1);
    a[c].seq = comp.seq.substr(at, len);
    at += len;
  }
  const uint64_t repeat_letters = comp.repeat_letters, micro_letters = comp.micro_letters;
  std::string().swap(comp.seq);

  const std::vector<Event> events = DrawEvents(a, genome, 30, 30, rng);
  const auto layout = Layout(a, events);

  // B: the pieces in order, each mutated on its own so that its place in B is known.
  std::vector<Chrom> b(nchrom);
  std::vector<Placed> placed;
  std::string piece;
  const double sub = 0.08, indel = 0.008;
  for (size_t c = 0; c < nchrom; ++c) {
    b[c].name = "B_chr" + std::to_string(c + 1);
    b[c].seq.reserve(a[c].seq.size() + a[c].seq.size() / 50);
    for (const auto& p : layout[c]) {
      piece.assign(a[p.chrom].seq, p.start, p.end - p.start);
      if (p.reverse) ReverseComplement(piece);
      const size_t b_start = b[c].seq.size();
      Mutate(piece.data(), piece.size(), sub, indel, 10, 0.42, rng, b[c].seq);
      placed.push_back({p, (int)c, b_start, b[c].seq.size()});
    }
  }

  WriteFasta(pos[1], a, width);
  WriteFasta(pos[2], b, width);
  std::FILE* t = std::fopen(pos[3].c_str(), "w");
  if (t == nullptr) {
    std::perror(pos[3].c_str());
    return 1;
  }
  std::fprintf(t, "#type\ta_chrom\ta_start\ta_end\tb_chrom\tb_start\tb_end\tstrand\n");
  for (const auto& p : placed)
    std::fprintf(t, "%s\t%s\t%zu\t%zu\t%s\t%zu\t%zu\t%c\n", p.piece.type,
                 a[p.piece.chrom].name.c_str(), p.piece.start, p.piece.end,
                 b[p.b_chrom].name.c_str(), p.b_start, p.b_end, p.piece.reverse ? '-' : '+');
  std::fclose(t);

  size_t lower = 0, b_len = 0;
  for (const auto& c : a)
    for (char ch : c.seq) lower += IsLower(ch);
  for (const auto& c : b) b_len += c.seq.size();
  std::fprintf(stderr,
               "make_genomes: A %zu letters in %zu chromosomes (repeats %.1f%%, microsatellites "
               "%.1f%%, lower case %.1f%%), B %zu letters, %zu rearrangements, seed %llu\n",
               genome, nchrom, 100.0 * repeat_letters / genome, 100.0 * micro_letters / genome,
               100.0 * lower / genome, b_len, events.size(), (unsigned long long)seed);
  return 0;
}
