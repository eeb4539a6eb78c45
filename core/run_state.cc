#include "core/run_state.h"

namespace morvane {

// Brings RunState back to the values a run starts from, emptying every table and count and
// refilling the six built-in variables.
void RunState::Reset(const std::string& credit_line, const std::string& today) {
  target_root.clear();
  project_file.clear();
  source_root.clear();
  real_source_root.reset();
  info_file_name.clear();
  // Cleared before the built-ins are pushed, so they land at slots 0 to 5 as the BuiltIn indices
  // require.
  variables.clear();
  // In slot order: the credit line, today, empty RACINE and CHEMIN, CHEMINNIVEAU "0", and today
  // again for the file date.
  const std::string values[6] = {credit_line, today, "", "", "0", today};
  for (std::size_t slot = 0; slot < 6; ++slot) {
    variables.push_back({kBuiltInNames[slot], values[slot]});
  }
  includes.clear();
  languages.clear();
  treat_list.clear();
  skip_list.clear();
  map1_file.reset();
  map2_file.reset();
  map_depth = 0;
  previous_level = 0;
  processed_count = 0;
  total_count = 0;
  pass = Pass::kMap;
  encoding_checked.clear();
  leaving_links.clear();
  links_seen.clear();
  target_locks.clear();
}

}  // namespace morvane
