#include "output/dotplot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "output/ma_figures.h"
#include "output/output_options.h"
#include "sequence/seqdata.h"

namespace vrim {

namespace {

constexpr double kPlot = 1000;   // side of the plot area, in pixels
constexpr double kLeft = 190;    // room for the second file's names and the y ticks
constexpr double kBottom = 170;  // room for the first file's names and the x ticks
constexpr double kTop = 40;      // room for the legend
constexpr double kRight = 30;
constexpr double kMinLabel = 9;  // narrowest sequence, in pixels, that gets its name
// Letters of a name that fit the margins at the names' font size; a longer name keeps its
// start and its last field (the accession of "gi|...|ref|NC_017063.1|"), "..." between.
constexpr size_t kMaxName = 18;

// One axis: the file's sequences back to back, in file order.
struct Axis {
  const SeqData* rec;
  std::vector<int64_t> offset;  // first letter of each chunk on the axis
  int64_t total = 0;
  double scale = 1;  // pixels per letter

  explicit Axis(const SeqData* r) : rec(r) {
    offset.reserve(static_cast<size_t>(r->nbchunks));
    for (int32_t c = 0; c < r->nbchunks; ++c) {
      // Pushed before the size is added, so it is the chunk's start. Chunks of 300 and 700 letters
      // get offsets 0 and 300, a total of 1000 and a scale of 1 pixel per letter. The sum is
      // 64-bit because many 32-bit sizes may exceed 32 bits.
      offset.push_back(total);
      total += r->chunksize[c];
    }
    // An axis without letters keeps scale 1 rather than dividing by zero.
    scale = total > 0 ? kPlot / static_cast<double>(total) : 1;
  }
  double at(int32_t chunk, int64_t pos) const {
    return static_cast<double>(offset[static_cast<size_t>(chunk)] + pos) * scale;
  }
  // Pixels of chunk c along the axis.
  double width(int32_t c) const { return rec->chunksize[c] * scale; }
  // Whether chunk c is wide enough for its name; the only chunk always is.
  bool labelled(int32_t c) const { return rec->nbchunks == 1 || width(c) >= kMinLabel; }
};

// The entity of one of the five XML specials; null for any other character.
const char* XmlEntity(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return nullptr;
  }
}

// Text with the XML specials escaped.
void PutEscaped(FILE* out, const std::string& text) {
  for (char c : text) {
    if (const char* entity = XmlEntity(c))
      std::fputs(entity, out);
    else
      std::fputc(c, out);
  }
}

// A sequence name, shortened in the middle to fit the margin; the whole name is its tooltip.
void PutName(FILE* out, const std::string& name) {
  std::fputs("<title>", out);
  PutEscaped(out, name);
  std::fputs("</title>", out);
  PutEscaped(out, ShortName(name, kMaxName));
}

// A path's last component: the plot names files without their folders.
std::string FileBaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double X(double v) {
  return kLeft + v;
}
// SVG's y grows downwards, so the axis is flipped: 0 lands at 1040, the bottom of the frame, and
// 1000 at 40, its top.
double Y(double v) {
  return kTop + kPlot - v;
}

void WriteFrame(FILE* out, const Axis& ax, const Axis& ay) {
  std::fprintf(out,
               "<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"white\" "
               "stroke=\"black\"/>\n",
               kLeft, kTop, kPlot, kPlot);
  // Sequence boundaries inside the frame.
  std::fputs("<path class=\"bounds\" stroke=\"#bbbbbb\" stroke-width=\"0.5\" d=\"", out);
  // Starts at 1 because the first chunk begins on the frame's own edge; a file with one chunk adds
  // no line.
  for (size_t c = 1; c < ax.offset.size(); ++c)
    std::fprintf(out, "M%.1f %.0fV%.0f", X(static_cast<double>(ax.offset[c]) * ax.scale), kTop,
                 kTop + kPlot);
  for (size_t c = 1; c < ay.offset.size(); ++c)
    std::fprintf(out, "M%.0f %.1fH%.0f", kLeft, Y(static_cast<double>(ay.offset[c]) * ay.scale),
                 kLeft + kPlot);
  std::fputs("\"/>\n", out);
}

void WriteNames(FILE* out, const Axis& ax, const Axis& ay, NameStyle names) {
  std::fputs("<g class=\"names\" font-family=\"sans-serif\" font-size=\"11\">\n", out);
  for (int32_t c = 0; c < ax.rec->nbchunks; ++c) {
    if (!ax.labelled(c)) continue;
    const double x = X(ax.at(c, 0) + ax.width(c) / 2);
    // 48 pixels below the frame clears the tick labels, which sit at 17. Anchored at its end and
    // turned by -60 degrees, the name hangs down to the left of its chunk's centre.
    const double y = kTop + kPlot + 48;
    std::fprintf(out, "<text transform=\"translate(%.1f %.0f) rotate(-60)\" text-anchor=\"end\">",
                 x, y);
    PutName(out, ChunkName(*ax.rec, c, names));
    std::fputs("</text>\n", out);
  }
  for (int32_t c = 0; c < ay.rec->nbchunks; ++c) {
    if (!ay.labelled(c)) continue;
    // The extra 4 pixels lower the baseline so that the text looks centred on the chunk.
    std::fprintf(out, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">", kLeft - 52,
                 Y(ay.at(c, 0) + ay.width(c) / 2) + 4);
    PutName(out, ChunkName(*ay.rec, c, names));
    std::fputs("</text>\n", out);
  }
  std::fputs("</g>\n", out);
}

void WriteTicks(FILE* out, const Axis& ax, const Axis& ay) {
  std::fputs("<g class=\"ticks\" font-family=\"sans-serif\" font-size=\"10\">\n", out);
  const int64_t sx = TickStep(ax.total);
  // The last tick is the largest multiple of the step within the total, so it may fall short of
  // the frame's end. An empty axis has step 1 and gets the single tick 0.
  for (int64_t p = 0; p <= ax.total; p += sx) {
    const double x = X(static_cast<double>(p) * ax.scale);
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"black\"/>", x,
                 kTop + kPlot, x, kTop + kPlot + 5);
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%s</text>\n", x,
                 kTop + kPlot + 17, TickLabel(p, sx).c_str());
  }
  const int64_t sy = TickStep(ay.total);
  for (int64_t p = 0; p <= ay.total; p += sy) {
    const double y = Y(static_cast<double>(p) * ay.scale);
    std::fprintf(out, "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"black\"/>",
                 kLeft - 5, y, kLeft, y);
    std::fprintf(out, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 8,
                 y + 3.5, TickLabel(p, sy).c_str());
  }
  std::fputs("</g>\n", out);
}

// One path per strand, one "M x y L x y" segment per MA, from the MA's start on the second
// file to its end: a reverse MA runs against the first file's direction.
// Alignments of fewer than --dotplot-min-length columns are left out.
void WriteSegments(FILE* out, const Axis& ax, const Axis& ay, const MA* head, const RunContext& run,
                   bool reverse) {
  const int32_t limit = run.opt->gp_nbO;
  const int64_t min_columns = run.opt->gp_output_options.dotplot_min_length;
  std::fprintf(out,
               "<path class=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
               "stroke-linecap=\"round\" d=\"",
               reverse ? "rev" : "fwd", reverse ? "#d62728" : "#1f5fbf");
  int32_t written = 0;
  for (const MA* ma = head; ma != nullptr && written < limit; ma = ma->next, ++written) {
    if ((ma->reverse != 0) != reverse) continue;
    if (min_columns > 0 && ComputeFigures(ma, run).align_len() < min_columns) continue;
    const int64_t S = ax.rec->chunksize[ma->chunk_L];
    const int64_t l0 = reverse ? S - ma->begin_L : ma->begin_L;
    const int64_t l1 = reverse ? S - ma->end_L : ma->end_L;
    std::fprintf(out, "M%.1f %.1fL%.1f %.1f", X(ax.at(ma->chunk_L, l0)),
                 Y(ay.at(ma->chunk_R, ma->begin_R)), X(ax.at(ma->chunk_L, l1)),
                 Y(ay.at(ma->chunk_R, ma->end_R)));
  }
  std::fputs("\"/>\n", out);
}

// The file of each axis, beside it: x under the first file's names, y turned along the left
// edge.
void WriteAxisNames(FILE* out, const Axis& ax, const Axis& ay) {
  std::fprintf(out,
               "<g class=\"axes\" font-family=\"sans-serif\" font-size=\"12\" "
               "text-anchor=\"middle\"><text x=\"%.0f\" y=\"%.0f\">",
               kLeft + kPlot / 2, kTop + kPlot + kBottom - 8);
  PutEscaped(out, FileBaseName(ax.rec->filename));
  std::fprintf(out, "</text><text transform=\"translate(14 %.0f) rotate(-90)\">", kTop + kPlot / 2);
  PutEscaped(out, FileBaseName(ay.rec->filename));
  std::fputs("</text></g>\n", out);
}

void WriteLegend(FILE* out, const Axis& ax, const Axis& ay) {
  std::fprintf(out,
               "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"12\">"
               "<line x1=\"%.0f\" y1=\"20\" x2=\"%.0f\" y2=\"20\" stroke=\"#1f5fbf\" "
               "stroke-width=\"3\"/><text x=\"%.0f\" y=\"24\">forward</text>"
               "<line x1=\"%.0f\" y1=\"20\" x2=\"%.0f\" y2=\"20\" stroke=\"#d62728\" "
               "stroke-width=\"3\"/><text x=\"%.0f\" y=\"24\">reverse</text>",
               kLeft, kLeft + 20, kLeft + 26, kLeft + 100, kLeft + 120, kLeft + 126);
  std::fprintf(out, "<text x=\"%.0f\" y=\"24\" text-anchor=\"end\">x: ", kLeft + kPlot);
  PutEscaped(out, FileBaseName(ax.rec->filename));
  std::fputs("   y: ", out);
  PutEscaped(out, FileBaseName(ay.rec->filename));
  std::fputs("</text></g>\n", out);
}

}  // namespace

std::string ShortName(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  constexpr size_t kDots = 3;
  // The last field: after the last '|' that is not the name's final letter.
  size_t cut = name.size() > 1 ? name.find_last_of('|', name.size() - 2) : std::string::npos;
  size_t tail = cut == std::string::npos ? 0 : name.size() - cut - 1;
  // The last field whole when two letters of the start still fit, else half of the room.
  const size_t most_tail = room - kDots - 2;
  if (tail == 0 || tail > most_tail) tail = (room - kDots + 1) / 2;
  const size_t head = room - kDots - tail;
  return name.substr(0, head) + "..." + name.substr(name.size() - tail);
}

// Tries 1, 2, 5, 10, 20, 50 and so on until the whole number of steps in total is at most 10. For
// 1234, 100 gives 12 and 200 gives 6, so the step is 200. With the tick at 0 an axis can have 11
// ticks.
int64_t TickStep(int64_t total) {
  int64_t step = 1;
  for (;;) {
    for (int64_t m : {1, 2, 5})
      if (total / (step * m) <= 10) return step * m;
    step *= 10;
  }
}

// The unit follows the step and not the position, so the labels of one axis share it, except for
// the bare 0: position 1500 is "1500 bp" with step 500, and 4000 is "4 kb" with step 2000. pos
// should be a multiple of step, which makes the kb and Mb figures whole.
std::string TickLabel(int64_t pos, int64_t step) {
  char buf[48];
  if (pos == 0)
    std::snprintf(buf, sizeof buf, "0");
  else if (step >= 1000000)
    std::snprintf(buf, sizeof buf, "%g Mb", static_cast<double>(pos) / 1e6);
  else if (step >= 1000)
    std::snprintf(buf, sizeof buf, "%g kb", static_cast<double>(pos) / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%ld bp", static_cast<long>(pos));
  return buf;
}

void WriteDotplot(FILE* out, const MA* head, const RunContext& run) {
  const Axis ax(run.gv_seq1);
  const Axis ay(run.gv_seq2);
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
               "viewBox=\"0 0 %.0f %.0f\">\n",
               kLeft + kPlot + kRight, kTop + kPlot + kBottom, kLeft + kPlot + kRight,
               kTop + kPlot + kBottom);
  std::fputs("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n", out);
  WriteFrame(out, ax, ay);
  WriteTicks(out, ax, ay);
  WriteNames(out, ax, ay, InterchangeNames(*run.opt));
  WriteSegments(out, ax, ay, head, run, false);
  WriteSegments(out, ax, ay, head, run, true);
  WriteAxisNames(out, ax, ay);
  WriteLegend(out, ax, ay);
  std::fputs("</svg>\n", out);
}

}  // namespace vrim
