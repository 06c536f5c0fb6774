// tapejoin <output> <input> <stp> <length> [p1 p2 p3 v1 v2 v3 v4 [ovl p4 p5 v5]]
// Appends one note to "<output>.whd" and "<output>.dat". Exit status 0 on
// success, 1 on failure.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "tapejoin/tapejoin.h"

namespace {

bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t more;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    if (s.size() - i - 1 < more) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: tapejoin <output> <input> <stp> <length> [p1 p2 p3 v1 v2 v3 v4 [ovl p4 p5 v5]]\n"
                 "  Appends <input>, from <stp> ms on, for <length> (ticks@tempo+adjust, or ms),\n"
                 "  shaped by the envelope and overlapping the previous material by ovl ms,\n"
                 "  to <output>.whd and <output>.dat.\n");
    return 1;
  }
  // The editor speaks the ANSI code page (CP932); a text that is already valid
  // UTF-8 is taken as it is.
  std::vector<std::string> texts;
  for (int i = 1; i < argc && texts.size() < nesk::tapejoin::kArgCount; ++i) {
    std::string arg = argv[i];
    texts.push_back(IsUtf8(arg) ? arg : nesk::Cp932ToUtf8(arg));
  }
  return nesk::tapejoin::RunJoin(texts) == 0 ? 0 : 1;
}
