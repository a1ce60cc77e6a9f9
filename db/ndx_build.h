// Building an index in one pass: the (key, record) pairs are sorted in
// memory runs (written to temporary files when they do not fit), merged, and
// written as full leaves from page 1 on, with the interior levels built
// bottom-up after them. A unique index keeps, of each key, the entry with
// the lowest record number: what inserting the records in order would keep.
#ifndef KR_DB_NDX_BUILD_H_
#define KR_DB_NDX_BUILD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "db/ndx_file.h"

namespace kr::db {

// Gives the next pair into key and record: true, or false when there are no
// more; a failure ends the build with its status.
using NdxPairSource = std::function<Result<bool>(std::string& key, std::uint32_t& record)>;

struct NdxBuildOptions {
  // Put in front of the temporary run files' names "t1$.000", "t1$.001", ...
  // and the merge files "ot$.000", ... (the system directory). Default none.
  std::string temp_directory;
  // Bytes of keys one run holds in memory (default 64 MiB: a million keys
  // of up to 64 bytes are sorted without a run file).
  std::size_t run_bytes = std::size_t{64} << 20;
  // About how many pairs the source gives (0: not known), so that memory
  // for them is taken once.
  std::uint64_t expected_pairs = 0;
  // Called with the number of pairs read, after each run and at the end.
  std::function<void(std::uint64_t pairs)> progress;
};

// Fills the empty index `file` (as Create left it) from `source`. Character
// keys are cut or padded to the key length; numeric keys must be 8 bytes
// (92). Records must be 1 or above (104). Temporary files are deleted on
// every path. On failure the index is left empty.
Status NdxBuild(NdxFile& file, const NdxPairSource& source, const NdxBuildOptions& options = {});

}  // namespace kr::db

#endif  // KR_DB_NDX_BUILD_H_
