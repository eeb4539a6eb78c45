/*
 * Takes the lock file of the run's target root at most once per root and keeps the lock in the run
 * state.
 */
#include "core/target_lock.h"

#include <cerrno>
#include <utility>

#include "base/errors.h"
#include "base/messages.h"

namespace morvane {

void LockTarget(Engine& engine) {
  RunState& state = engine.state;
  const std::string& root = state.target_root;
  if (root.empty()) return;
  // Linear scan: a run may lock several roots, each only once.
  for (const auto& [locked, lock] : state.target_locks) {
    if (locked == root) return;
  }
  const std::string path = root + "/" + kLockFileName;
  Locked locked = engine.platform.LockFile(path, state.project_file);
  if (locked.lock) {
    state.target_locks.emplace_back(root, std::move(locked.lock));
    return;
  }
  // EWOULDBLOCK means someone else holds the lock. The holder's project path is added only when
  // the platform reported one.
  if (locked.error == EWOULDBLOCK) {
    std::string text = FixedText(engine, kErrTargetBusyA) + root;
    if (!locked.holder.empty()) text += FixedText(engine, kErrTargetBusyB) + locked.holder;
    throw RunError(text + kErrTargetBusyC);
  }
  // ELOOP marks a lock file that is a symbolic link. Any other failure falls through and leaves
  // the root unlocked.
  if (locked.error == ELOOP) {
    RunError error(FixedText(engine, kErrLinkRefused));
    error.SetLocationIfEmpty(path);
    throw error;
  }
}

}  // namespace morvane
