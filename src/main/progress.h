// Progress bar of dots on the error stream.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/options.h"

namespace vrim {

// Width: 40 when both strands are processed, else 80.
int32_t ProgressBarWidth(const Options& opt);
// Spreads the bar width over the chunks in proportion to their cumulated sizes.
std::vector<int32_t> ComputeDotsTable(const Options& opt, int32_t nbchunks,
                                      const int32_t* chunksize);

// Progress for a person at a terminal: one line redrawn in place with the share of the work
// done, the time elapsed and an estimate of the time left. The work is measured as the dots
// measure it (80 for the whole run), but continuously. One per run, shared by the strands'
// progress records.
struct TerminalProgress {
  bool active = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_draw;
  // The strands draw from their own threads, at the same time when both run at once.
  std::mutex mutex;
  // The current scan of each strand drawing: its progress record, chunk, dots and the share
  // of them done.
  struct Scan {
    const void* strand = nullptr;
    int32_t chunk = -1;
    int32_t bar = 0;
    double done = 0;
    // Chunks before this one were searched by an earlier scan of the whole range (the
    // one-index search): their work is counted there.
    int32_t covered_end = 0;
  };
  Scan scans[2];
  double completed = 0;  // dots of the scans before them
};

// Chooses the display: the line when the error stream is a terminal, else the dots.
void InitProgressDisplay(TerminalProgress& t, bool terminal);
// The line for a share done (0..1) after elapsed seconds, e.g.
// "  42.0%  elapsed 0:01:05  left ~0:01:30".
std::string ProgressLine(double fraction, double elapsed);

// The progress of one strand's scan of one first-file chunk.
struct StrandProgress {
  const Options* opt = nullptr;
  const std::vector<int32_t>* dots = nullptr;  // the run's table of ComputeDotsTable
  int32_t chunk1_index = 0;
  int32_t dots_done = 0;
  TerminalProgress* terminal = nullptr;  // the run's line, when it is drawn
  // The current scan searches the chunks chunk1_index..pass_end-1 at once (the one-index
  // search); 0: its own chunk only. The line counts that scan as all their work.
  int32_t pass_end = 0;
};

// Writes the dots due at position pos of a scanned sequence of total letters; on a terminal,
// redraws the progress line instead.
void ProgressUpdate(int64_t pos, int64_t total, StrandProgress& p);

}  // namespace vrim
