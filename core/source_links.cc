/*
 * Decides, with a per-run memo, whether a source path leads out of the source tree and whether the
 * run refuses it.
 */
#include "core/source_links.h"

#include <optional>

#include "base/text.h"

namespace morvane {

bool LeadsOutOfTree(Engine& engine, const std::string& path) {
  RunState& state = engine.state;
  // The first question stores nullopt, and only a path found leaving gets its target. Later
  // questions return whether a target was stored.
  const auto [seen, is_new] = state.links_seen.try_emplace(path);
  if (!is_new) return seen->second.has_value();
  // Without a real source root, every path asked about is recorded as staying, for the rest of the
  // run.
  if (!state.real_source_root) return false;
  std::optional<std::string> target = engine.platform.RealPath(path);
  if (!target || IsSameOrInside(*target, *state.real_source_root)) return false;
  seen->second = target;
  state.leaving_links.push_back({path, *target});
  if (engine.outside_links == OutsideLinks::kRefuse) engine.ui.ReportRefusedLink(path, *target);
  return true;
}

bool RefusesLink(Engine& engine, const std::string& path) {
  return LeadsOutOfTree(engine, path) && engine.outside_links == OutsideLinks::kRefuse;
}

}  // namespace morvane
