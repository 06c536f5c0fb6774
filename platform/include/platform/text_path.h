// The text form of a path, the reverse of NativePath (platform/paths.h).
#pragma once
#include <string>
#include <string_view>

namespace nesk {

// Every "/" becomes a backslash: for a path composed from a native one
// (the program folder) that is shown or kept as text.
std::string TextPath(std::string_view path);

}  // namespace nesk
