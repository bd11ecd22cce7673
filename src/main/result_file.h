// The -o file: checked against the inputs, written beside its final name and moved into
// place only once complete, so that a failed or stopped run leaves the old file (or none).
#pragma once
#include <string>

#include "base/options.h"

namespace vrim {

// Whether opening name for writing would succeed, decided without creating or truncating
// anything (existing file writable, or its directory open to a new entry).
bool OutputCreatable(const std::string& name);

// The input among inputs[0..n) that writing to name would overwrite: the same file (by path,
// link or hard link), or a directory entry on the way to it that a rename would replace. Null
// for none; standard input and other non-regular inputs hold nothing an output could destroy.
const std::string* CollidingInput(const std::string& name, const std::string* inputs, int n);

// Whether writing to a would replace what writing to b leaves: the same regular file, or the
// same new directory entry. Devices and pipes hold nothing to replace.
bool SameDestination(const std::string& a, const std::string& b);

// After the command line, for the -o file opt.gv_output_request: a usage error when the
// output is one of the inputs (same file by path, link or hard link, or the directory entry
// the result would replace), then the result stream is opened in opt.gp_output. A regular
// file (or a new one) is written to a temporary file in the same directory; other files
// (devices, named pipes) are written in place, as is a file whose directory does not let a
// temporary file be made.
void OpenResultFile(Options& opt);

// After the result stream was flushed and closed without error: renames the temporary file
// over the output. False (errno set) when that fails; the temporary file is then still there
// for the exit cleanup.
bool CommitResultFile();

}  // namespace vrim
