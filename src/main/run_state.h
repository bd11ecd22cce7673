// State of the run that the driver and the reports share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "seed/feature.h"

namespace vrim {

// The forward and reverse working records, made once before the first chunk.
inline std::unique_ptr<Feature> gv_feature_fwd;
inline std::unique_ptr<Feature> gv_feature_rev;
// Name of the result stream in messages (the -o file, or standard output).
inline std::string gv_output_name = "standard output";
// The -o file name (empty: standard output); opened once the command line has been read.
inline std::string gv_output_request;
// Wall-clock seconds from the start of the chunk loop to the end of the output.
inline int32_t gv_realtime_spent = 0;

// Flushes and closes the result stream; a write error ends the run with a message naming
// the output and the error status, so that a full disk never passes for success.
void CloseResultStream(const std::string& name);

}  // namespace vrim
