// Messages on the error stream and the progress protocol shared by every writer.
#pragma once
#include <atomic>
#include <cstdio>

namespace vrim {

// Set by every progress dot; the next warning or error first starts a fresh line. Atomic: the
// terminal progress line of a strand may be drawn while another strand writes a message.
inline std::atomic<int> gv_progress_pending{0};

// Writes a newline when a progress line is open, then text, then " \n"; clears the flag.
// text is the whole message, e.g. "* Warning : \"...\"".
void ProtocolMessage(const char* text);

// ProtocolMessage, then ends the process with the error status.
[[noreturn]] void FatalMessage(const char* text);

// Writes text unchanged on the error stream, then ends the process with the error status.
[[noreturn]] void FatalRaw(const char* text);

// "* Allocation Error :\"var\", function \"fn\"", then on the same line what the run was
// doing (see SetRunStage), a newline and the error status.
[[noreturn]] void AllocationError(const char* var, const char* fn);

// What the run is doing from now on, for the message of an allocation failure: " while
// <what>", then " \"<name>\"" and " of \"<file>\"" for those not null. The texts must stay
// valid until the next call (literals, the names of the run's files and records).
void SetRunStage(const char* what, const char* name = nullptr, const char* file = nullptr);

// Every error ends the process with this status; 0 is kept for completed runs, -h and -v.
inline constexpr int kErrorExit = 1;
// Flushes every stream, runs the exit cleanup, then ends the process with kErrorExit.
[[noreturn]] void ErrorExit();

// A routine that undoes what an unfinished run left behind (the result file in progress).
// ErrorExit runs it, and so do the handlers of the stop signals: it must be
// async-signal-safe. One routine at a time; null removes it.
void SetExitCleanup(void (*cleanup)());
// Runs the cleanup routine, if any (async-signal-safe).
void RunExitCleanup();

}  // namespace vrim
