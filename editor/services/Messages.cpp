#include "services/Messages.h"

namespace nesk {

namespace {
void ReplaceAll(std::string& t, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = t.find(from, pos)) != std::string::npos) {
    t.replace(pos, from.size(), to);
    pos += to.size();
  }
}
}  // namespace

std::string GetMessageText(std::string_view key, std::string_view a1, std::string_view a2,
                           std::string_view a3, std::string_view a4) {
  std::string t(key);
  // An argument left out (a default-constructed view, data() == nullptr)
  // leaves its placeholder in place; an empty text given removes it.
  const std::string_view args[4] = {a1, a2, a3, a4};
  const char* marks[4] = {"{1}", "{2}", "{3}", "{4}"};
  for (int i = 0; i < 4; ++i)
    if (args[i].data() != nullptr) ReplaceAll(t, marks[i], args[i]);
  ReplaceAll(t, "\\n", "\r\n");
  return t;
}

}  // namespace nesk
