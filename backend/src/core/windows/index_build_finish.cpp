// The explore index's closing passes (hard links counted once, totals summed bottom-up, folders
// never read marked) work on the store alone, the same on every system: the Windows build
// compiles them from where the POSIX build keeps them.
#include "core/posix/index_build_finish.cpp" // NOLINT(bugprone-suspicious-include)
