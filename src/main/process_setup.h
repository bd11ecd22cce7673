// What the process arranges before anything else: its standard descriptors and the signals
// that would otherwise end it midway through a write.
#pragma once

namespace vrim {

// Every closed descriptor among 0, 1 and 2 is opened on /dev/null, so that no file the run
// opens takes a standard descriptor (results never mixed with messages). Standard output is
// opened read-only there: results written to it still fail as on a closed descriptor.
// SIGPIPE and SIGXFSZ are ignored, so that a closed pipe and the file-size limit reach the
// writer as errors (EPIPE, EFBIG). An allocation failure nothing catches ends the run with
// the allocation message (AllocationError) instead of an abort.
void SetUpProcess();

// A closed pipe on the result stream: ends the process by SIGPIPE, as if the signal had not
// been ignored (the error stream is flushed first; the result file in progress is removed).
[[noreturn]] void EndByClosedPipe();

}  // namespace vrim
