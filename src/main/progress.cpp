/*
 * Turns scan positions into progress on the error stream, either as dots or as one redrawn line.
 * ComputeDotsTable gives each chunk its share of the bar, and ProgressUpdate uses that share to
 * emit dots or to pass the work to the terminal line. The line adds up finished scans and the
 * current scan of up to two strands. That state is shared between threads and changes under the
 * mutex in TerminalProgress, so InitProgressDisplay, which takes no lock, must run before any
 * strand draws.
 */
#include "main/progress.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/alloc.h"
#include "base/message_sink.h"
#include "base/messages.h"

namespace vrim {

int32_t ProgressBarWidth(const Options& opt) {
  return opt.gp_reverse == 2 ? 40 : 80;
}

// Rounding is done on the running total, not per chunk, so the shares add up to the width exactly
// whenever total is positive. Three chunks of equal size at width 40 get 14, 13 and 13.
std::vector<int32_t> ComputeDotsTable(const Options& opt, int32_t nbchunks,
                                      const int32_t* chunksize) {
  std::vector<int32_t> table;
  Allocate("dots", "ComputeDotsTable()",
           [&] { table.assign(static_cast<size_t>(nbchunks > 0 ? nbchunks : 0), 0); });
  const int64_t width = ProgressBarWidth(opt);
  int64_t total = 0;
  for (int32_t i = 0; i < nbchunks; ++i) total += chunksize[i];
  int64_t given = 0;
  int64_t cumulated = 0;
  for (int32_t i = 0; i < nbchunks; ++i) {
    cumulated += chunksize[i];
    while (total * given < width * cumulated) {
      ++table[i];
      ++given;
    }
  }
  return table;
}

namespace {

constexpr double kRunDots = 80;  // dots of a whole run, whatever the strands and chunks
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

void PutClock(std::string& out, double seconds) {
  const long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  out += buf;
}

// A strand is known by the address of its record, which must therefore stay put during the run.
// The caller holds the mutex, since an unknown strand claims a slot here.
TerminalProgress::Scan& ScanOf(TerminalProgress& t, const StrandProgress& f) {
  for (TerminalProgress::Scan& s : t.scans)
    if (s.strand == &f) return s;
  TerminalProgress::Scan& s = t.scans[t.scans[0].strand ? 1 : 0];
  s.strand = &f;
  return s;
}

// The share of the run's dots a new scan stands for: its chunk's, those of every chunk of a
// one-index pass, none for a chunk such a pass searched already.
int32_t ScanBar(const StrandProgress& f, TerminalProgress::Scan& s, int32_t bar) {
  if (f.chunk1_index < s.covered_end) return 0;
  if (f.pass_end <= f.chunk1_index + 1 || f.opt->gp_selected_chunk != 0) return bar;
  int32_t sum = 0;
  // With chunk1_index 2 and pass_end 5 this adds the dots of chunks 2, 3 and 4; later scans of 3
  // and 4 then count 0.
  for (int32_t c = f.chunk1_index; c < f.pass_end; ++c) sum += (*f.dots)[static_cast<size_t>(c)];
  s.covered_end = f.pass_end;
  return sum;
}

void DrawTerminalLine(int64_t pos, int64_t total, const StrandProgress& f, int32_t bar) {
  TerminalProgress& t = *f.terminal;
  std::lock_guard<std::mutex> lock(t.mutex);
  TerminalProgress::Scan& s = ScanOf(t, f);
  if (f.chunk1_index != s.chunk) {
    // The previous scan moves to completed with its full bar before s.bar is overwritten; done is
    // recomputed below, so nothing counts twice.
    t.completed += s.bar;
    s.chunk = f.chunk1_index;
    s.bar = ScanBar(f, s, bar);
  }
  s.done = s.bar * (total > 0 ? static_cast<double>(pos) / static_cast<double>(total) : 1);
  const auto now = std::chrono::steady_clock::now();
  // The throttle comes after the bookkeeping, so a skipped redraw loses no progress, and the end
  // of a scan is drawn at once.
  if (pos < total && now - t.last_draw < kRedrawEvery) return;
  t.last_draw = now;
  const double fraction =
      std::min(1.0, (t.completed + t.scans[0].done + t.scans[1].done) / kRunDots);
  const double elapsed = std::chrono::duration<double>(now - t.start).count();
  std::fputs(("\r" + ProgressLine(fraction, elapsed)).c_str(), stderr);
  gv_progress_pending = 1;
  std::fflush(stderr);
}

}  // namespace

void InitProgressDisplay(TerminalProgress& t, bool terminal) {
  t.scans[0] = t.scans[1] = TerminalProgress::Scan{};
  t.completed = 0;
  t.active = terminal;
  t.start = std::chrono::steady_clock::now();
}

std::string ProgressLine(double fraction, double elapsed) {
  char pct[16];
  std::snprintf(pct, sizeof pct, "%5.1f%%", 100 * fraction);
  std::string line = std::string("  ") + pct + "  elapsed ";
  PutClock(line, elapsed);
  line += "  left ";
  // Below 1% the rate says little yet.
  if (fraction >= 0.01 && fraction < 1) {
    line += "~";
    // Assumes a constant rate: 0.25 done after 60 s leaves 60 * 0.75 / 0.25 = 180 s, shown as
    // ~0:03:00.
    PutClock(line, elapsed * (1 - fraction) / fraction);
  } else if (fraction >= 1) {
    line += " 0:00:00";
  } else {
    line += " -:--:--";
  }
  // The carriage return erases nothing, so these blanks cover the tail of a slightly longer
  // previous line.
  line += "  ";
  return line;
}

void ProgressUpdate(int64_t pos, int64_t total, StrandProgress& f) {
  const double p = static_cast<double>(pos);
  const double n = static_cast<double>(total);
  const int32_t bar =
      f.opt->gp_selected_chunk != 0 ? ProgressBarWidth(*f.opt) : (*f.dots)[f.chunk1_index];
  if (f.terminal && f.terminal->active) {
    DrawTerminalLine(pos, total, f, bar);
    return;
  }
  const double width = static_cast<double>(bar);
  // Catches up however far pos has jumped: with bar 20 and total 1000, position 120 brings
  // dots_done to 3. The count is not reset here.
  while (f.dots_done < bar && width * p > static_cast<double>(f.dots_done) * n) {
    EmitDot();
    ++f.dots_done;
  }
}

}  // namespace vrim
