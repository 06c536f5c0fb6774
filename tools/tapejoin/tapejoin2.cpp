// tapejoin2.so: the wave-joining tool as a library. exec takes the fifteen
// texts of one join in the ANSI code page (CP932, or UTF-8 where CP932 cannot
// hold a text): output, input, stp, length
// and the eleven envelope items (empty or null where absent). 0 on success,
// -1 on failure.
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "tapejoin/tapejoin.h"

extern "C" __attribute__((visibility("default"))) int exec(
    const char* output, const char* input, const char* stp, const char* length, const char* p1,
    const char* p2, const char* p3, const char* v1, const char* v2, const char* v3, const char* v4,
    const char* ovl, const char* p4, const char* p5, const char* v5) {
  const char* args[] = {output, input, stp, length, p1, p2, p3, v1, v2, v3, v4, ovl, p4, p5, v5};
  std::vector<std::string> texts;
  texts.reserve(nesk::tapejoin::kArgCount);
  for (const char* a : args) texts.push_back(a ? nesk::FromProcessText(a) : std::string());
  return nesk::tapejoin::RunJoin(texts);
}
