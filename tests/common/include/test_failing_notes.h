// The resampler stand-ins fail on chosen notes: NESK_TEST_FAIL_NOTES holds
// note indices separated by commas, and a call whose output file (a cached
// render "<index>_<sample>_<note>_<length>.wav") belongs to one of them writes
// nothing and fails.
#pragma once
#include <cstdlib>
#include <string>

namespace nesk::testing_fail {

// Whether the environment variable `variable` lists the note whose cached
// render `output` is.
inline bool NoteListed(const char* variable, const std::string& output) {
  const char* list = std::getenv(variable);
  if (!list || !*list) return false;
  const size_t slash = output.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  const std::string notes = std::string(",") + list + ",";
  const size_t cut = name.find('_');
  if (cut == std::string::npos || cut == 0) return false;
  return notes.find("," + name.substr(0, cut) + ",") != std::string::npos;
}

inline bool FailsFor(const std::string& output) { return NoteListed("NESK_TEST_FAIL_NOTES", output); }

}  // namespace nesk::testing_fail
