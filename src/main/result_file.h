// The run's output files (-o, --dotplot, --save-profile): checked against the inputs,
// written beside their final names and moved into place together once the whole run
// succeeded, so that a failed or stopped run leaves the old files (or none).
#pragma once
#include <cstdio>
#include <string>

#include "base/options.h"

namespace vrim {

// Whether opening name for writing would succeed, decided without creating or truncating
// anything (existing file writable, or its directory open to a new entry).
bool OutputCreatable(const std::string& name);

// The input among inputs[0..n) that writing to name would overwrite: the same file (by path,
// link or hard link), or a directory entry on the way to it that a rename would replace. Null
// for none. "-" stands for the file behind standard input; other non-regular inputs hold
// nothing an output could destroy.
const std::string* CollidingInput(const std::string& name, const std::string* inputs, int n);

// Whether writing to a would replace what writing to b leaves: the same regular file, or the
// same new directory entry. Devices and pipes hold nothing to replace. "-" stands for
// standard output, which is the same as another name when both are "-" or both reach the
// same regular file or pipe (whose reader would get the two outputs in one stream).
bool SameDestination(const std::string& a, const std::string& b);

// The outputs of a run; each has one slot.
enum class OutputSlot { kResults, kDotplot, kProfile };

// Opens the output name of slot for writing. "-" is standard output. A regular file (or a
// new one) is written to a temporary file in the same directory; when its directory does not
// let one be made, to an unnamed temporary file copied into place at the commit. Other files
// (devices, named pipes) are written in place. Null (errno set) when nothing can be opened.
FILE* OpenOutputFile(OutputSlot slot, const std::string& name);

// Flushes and closes the stream OpenOutputFile gave (standard output is only flushed). False
// (errno set) on a write error.
bool CloseOutputFile(OutputSlot slot, FILE* out);

// After the command line, for the -o file opt.gv_output_request ("-": standard output): the
// result stream is opened in opt.gp_output as OpenOutputFile does.
void OpenResultFile(Options& opt);

// Once the whole run succeeded: every temporary file is renamed over its output (and every
// unnamed one copied into place, after the renames), the stop signals held off meanwhile.
// All or nothing: a rename swaps the two names, so that the old file stays until every
// output is in place, and a copy keeps the old contents aside. When one fails, every output
// done before it is put back as it was (false, errno set, the slot that failed in failed);
// what is left is removed at exit. Only a file system that cannot swap names, or an old file
// that cannot be read before a copy, leaves an output done before the failure in place.
bool CommitOutputFiles(OutputSlot& failed);

}  // namespace vrim
