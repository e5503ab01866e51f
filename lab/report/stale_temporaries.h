#pragma once
// Temporary result files (".NAME.PID-N.tmp", ".NAME.PID.tmp") that a process left in a
// directory when it died: removed by the next process that writes there.
#include <string>

namespace kf::lab {

// Removes the temporaries in `directory` whose process no longer runs; never throws.
void remove_stale_temporaries(const std::string &directory);

} // namespace kf::lab
