#ifndef MORVANE_CORE_TARGET_LOCK_H_
#define MORVANE_CORE_TARGET_LOCK_H_

#include "core/engine.h"

namespace morvane {

// The file in the target root that a run locks while it writes there, and
// that holds the path of the run's project file. It lies in the target root
// beside the mirror directory, not in it, so the walk never publishes,
// copies or removes it; it is removed when the run ends, and a run that
// crashes leaves it unlocked.
inline constexpr char kLockFileName[] = ".morvane.lock";

// Locks the run's current target root, once per root and run, before the
// run makes or empties anything there; the lock is held until the run ends
// (RunState::target_locks) and released by the system if the program dies.
// Throws RunError naming the other run's project when another run, in this
// program or another, holds it, and RunError (kErrLinkRefused, placed at
// the lock file) when the lock file is a symbolic link. A target root where
// the lock file cannot be made (missing, not writable) is left unlocked:
// the run's first write there fails with its own error, as it always did.
void LockTarget(Engine& engine);

}  // namespace morvane

#endif  // MORVANE_CORE_TARGET_LOCK_H_
