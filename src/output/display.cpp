// The output driver: writes the result list in one of the six formats.
#include "output/display.h"

#include <cerrno>
#include <cstdio>

#include "output/psl.h"
#include "output/view.h"
#include "search/tuple.h"
#include "sequence/seqdata.h"
#include "stats/karlin.h"

namespace vrim {

int32_t count_lowercase(const uint8_t* text, int32_t start, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += text[start + i] >= 16;
  return n;
}

int32_t count_N(const uint8_t* text, int32_t start, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t c = text[start + i];
    n += (c == 6 || c == 22);
  }
  return n;
}

namespace {

void WriteHeader(FILE* out) {
  switch (gp_display) {
    case 2:
      std::fprintf(out,
                   "# Fields: Query id, Subject id, %% identity, alignment length, mismatches, "
                   "gap openings, q. start, q. end, s. start, s. end, e-value, bit score\n");
      break;
    case 3:
      std::fputs(
          "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
          "score\te-value\n",
          out);
      break;
    case 4:
      std::fprintf(out,
                   "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
                   "score\te-value\t%%identity\n");
      break;
    default:
      break;
  }
}

// Writes one MA; last_track is the first-file chunk of the last track line (formats 4, 5).
void WriteMA(FILE* out, const MA* ma, int32_t& last_track) {
  const SeqData& s1 = *gv_seq1;
  const SeqData& s2 = *gv_seq2;
  const int32_t cl = ma->chunk_L;
  const int32_t cr = ma->chunk_R;
  const long S = s1.chunksize[cl];
  const long bL = ma->begin_L, eL = ma->end_L, bR = ma->begin_R, eR = ma->end_R;
  const long lenL = eL - bL;
  const long lenR = eR - bR;
  const bool rev = ma->reverse != 0;
  const int32_t m = gp_selected_chunk != 0 ? s1.chunksize[cl] : s1.size;
  const double evalue = computeEvalue(gp_K, gp_lambda, m, s2.size, ma->score);
  const double bitscore = computeBitscore(gp_K, gp_lambda, ma->score);
  const long mismatches = long{ma->nb_ts} + ma->nb_tv;
  const long gap_cols = ma->gap_cols;
  const double identity =
      100 + 100 * (-2.0 * (mismatches + gap_cols) / static_cast<double>(gap_cols + lenL + lenR));
  const uint8_t* first_text = (rev ? s1.data_rev.data() : s1.data.data()) + s1.chunkstart[cl];
  const uint8_t* second_text = s2.data.data() + s2.chunkstart[cr];
  const char strand_fr = rev ? 'r' : 'f';
  const char strand_pm = rev ? '-' : '+';

  switch (gp_display) {
    case 0:
    case 1: {
      if (rev)
        std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", S - bL, S - eL + 1, bR + 1, eR);
      else
        std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", bL + 1, eL, bR + 1, eR);
      std::fprintf(out, " Ev: %g s: %ld/%ld %c\n", evalue, lenL, lenR, strand_fr);
      if (gp_display == 0) break;
      std::fprintf(out, "* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", s1.chunkname[cl].c_str(), S,
                   s2.chunkname[cr].c_str(), long{s2.chunksize[cr]});
      std::fprintf(out, "* score = %ld : bitscore = %.2f\n", long{ma->score},
                   static_cast<double>(static_cast<float>(bitscore)));
      const float triplet =
          static_cast<float>(computeTripletProbability(ma->mut_L[0], ma->mut_L[1], ma->mut_L[2]));
      std::fprintf(out,
                   "* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : "
                   "%g\n\n",
                   long{ma->mut_L[0]}, long{ma->mut_L[1]}, long{ma->mut_L[2]},
                   static_cast<double>(triplet), long{ma->nb_ts}, long{ma->nb_tv},
                   static_cast<double>(ma->entropy));
      display_MA(first_text, second_text, ma);
      break;
    }
    case 2: {
      const long align_len = (lenL + lenR + gap_cols) / 2;
      std::fprintf(out, "%s\t%s\t", s1.chunkname[cl].c_str(), s2.chunkname[cr].c_str());
      std::fprintf(out, "%3.2f\t", identity);
      std::fprintf(out, "%ld\t", align_len);
      std::fprintf(out, "%ld\t%ld\t", mismatches, long{ma->gap_open_L} + ma->gap_open_R);
      if (rev)
        std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t", S - eL + 1, S - bL, eR, bR + 1);
      else
        std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t", bL + 1, eL, bR + 1, eR);
      std::fprintf(out, "%.2g\t%.3g\n", evalue, bitscore);
      break;
    }
    case 3: {
      if (rev)
        std::fprintf(out, "%ld\t%ld\t%ld\t%ld", S - eL + 1, S - bL, bR + 1, eR);
      else
        std::fprintf(out, "%ld\t%ld\t%ld\t%ld", bL + 1, eL, bR + 1, eR);
      std::fprintf(out, "\t%ld\t%ld\t%c\t%2g\t%3g\n", lenL, lenR, strand_fr, bitscore, evalue);
      break;
    }
    case 4:
    case 5: {
      if (cl != last_track) {
        std::fprintf(out, "track name=\"%s\" description=\"%s\"\n", s1.chunkname[cl].c_str(),
                     "empty");
        last_track = cl;
      }
      const long qStart = rev ? S - eL : bL;
      const long qEnd = rev ? S - bL : eL;
      if (gp_display == 4) {
        std::fprintf(out, "%s\t", s1.chunkname[cl].c_str());
        std::fprintf(out, "%ld\t%ld\t%c\t%ld\t%ld\t", qStart, qEnd, strand_pm, bR, eR);
        std::fprintf(out, "%.3g\t%.2g\t", bitscore, evalue);
        std::fprintf(out, "%3.2f\n", identity);
        break;
      }
      const long pairs = (lenL + lenR - gap_cols) / 2;
      const uint8_t* text = rev ? s1.data_rev.data() : s1.data.data();
      const int32_t from = s1.chunkstart[cl] + ma->begin_L;
      const int32_t count = ma->end_L - ma->begin_L;
      std::fprintf(out, "%ld\t", pairs - mismatches);
      std::fprintf(out, "%ld\t", mismatches);
      std::fprintf(out, "%ld\t%ld\t", long{count_lowercase(text, from, count)},
                   long{count_N(text, from, count)});
      std::fprintf(out, "%ld\t%ld\t", long{ma->gap_open_L}, long{ma->gap_cols_L});
      std::fprintf(out, "%ld\t%ld\t", long{ma->gap_open_R}, long{ma->gap_cols_R});
      std::fprintf(out, "%c\t", strand_pm);
      // qSize is the chunk's own length, which is what maps the reverse-strand block starts
      // back onto the forward strand.
      std::fprintf(out, "%s\t%ld\t%ld\t%ld\t", s1.chunkname[cl].c_str(), S, qStart, qEnd);
      std::fprintf(out, "%s\t%ld\t%ld\t%ld\t", s2.chunkname[cr].c_str(), long{s2.chunksize[cr]}, bR,
                   eR);
      print_MA_PSL_field(first_text, second_text, ma, 4);
      std::fputc('\t', out);
      print_MA_PSL_field(first_text, second_text, ma, 3);
      std::fputc('\t', out);
      print_MA_PSL_field(first_text, second_text, ma, 1);
      std::fputc('\t', out);
      print_MA_PSL_field(first_text, second_text, ma, 2);
      std::fputc('\n', out);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void display_MA_list(MA* head) {
  FILE* out = gp_output != nullptr ? gp_output : stdout;
  WriteHeader(out);
  int32_t last_track = -1;
  int32_t written = 0;
  for (MA* ma = head; ma != nullptr && written < gp_nbO; ma = ma->next) {
    WriteMA(out, ma, last_track);
    ++written;
    // Nothing written after a failed write could reach the reader in one piece.
    if (std::ferror(out)) {
      gv_result_write_errno = errno;
      break;
    }
  }
}

}  // namespace vrim
