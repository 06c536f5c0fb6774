// The system clipboard as the note commands use it: plain text only. The
// program passes Qt's clipboard; tests pass a fake.
#pragma once
#include <string>

namespace nesk {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with text (UTF-8).
  virtual void SetText(const std::string& text) = 0;
};

}  // namespace nesk
