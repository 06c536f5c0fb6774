// tapejoin <output> <input> <stp> <length> [p1 p2 p3 v1 v2 v3 v4 [ovl p4 p5 v5]]
// Appends one note to "<output>.whd" and "<output>.dat". Exit status 0 on
// success, 1 on failure.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "tapejoin/tapejoin.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs(nesk::tapejoin::kUsage, stderr);
    return 1;
  }
  // The editor speaks the ANSI code page (CP932); a text that is already valid
  // UTF-8 is taken as it is.
  std::vector<std::string> texts;
  for (int i = 1; i < argc && texts.size() < nesk::tapejoin::kArgCount; ++i) {
    texts.push_back(nesk::FromProcessText(argv[i]));
  }
  return nesk::tapejoin::RunJoin(texts) == 0 ? 0 : 1;
}
