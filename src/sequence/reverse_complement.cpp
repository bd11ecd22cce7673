// Reverse complement of the first sequence, chunk by chunk, each chunk in its own range.
#include <new>

#include "base/alloc.h"
#include "base/huge_pages.h"
#include "base/messages.h"
#include "sequence/codes.h"
#include "sequence/seqdata.h"

namespace vrim {

int CreateDataReverseComplement(const uint8_t* data, int32_t size, int32_t nbchunks,
                                const int32_t* chunksize, const int32_t* chunkstart,
                                std::vector<uint8_t>& data_rev) {
  Allocate("data_rev", "CreateDataReverseComplement()",
           [&] { AssignAdvised<uint8_t>(data_rev, size > 0 ? static_cast<size_t>(size) : 0, 0); });
  for (int32_t c = 0; c < nbchunks; ++c) {
    const int32_t len = chunksize[c];
    // An empty chunk has no last letter for src to start from.
    if (len < 1) continue;
    // src starts on the chunk's last letter and is read backwards while dst is written forwards.
    // With a start of 10 and a length of 4, dst[0] comes from data[13] and dst[3] from data[10].
    const uint8_t* src = data + chunkstart[c] + len - 1;
    uint8_t* dst = data_rev.data() + chunkstart[c];
    for (int32_t k = 0; k < len; ++k) dst[k] = code_complement[src[-k]];
  }
  return 0;
}

}  // namespace vrim
