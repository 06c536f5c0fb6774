// resampler <input wavfile> <output file> <pitch_percent> <velocity> [<flags> ...]
// Runs one job and exits with its result (0 written, -1 failed). Called with
// too few arguments it prints its usage and fails; "resampler --help" prints
// the usage and succeeds.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text_codec.h"
#include "resampler/job.h"

namespace {

// The usage text, naming the program as it was called.
std::string Usage(const char* called) {
  constexpr std::string_view kWrittenName = "resampler.exe";
  std::string text = resampler::usage_text(resampler::JobHost::program);
  const std::string name = called && *called ? nesk::FromProcessText(called) : std::string("resampler");
  for (size_t at = text.find(kWrittenName); at != std::string::npos; at = text.find(kWrittenName, at + name.size()))
    text.replace(at, kWrittenName.size(), name);
  return text;
}

// Fewer than this many arguments (the program's name included) make no job.
constexpr int kFewestArguments = 5;

}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (help || argc < kFewestArguments) {
    std::fputs(Usage(argv[0]).c_str(), stdout);
    return help ? 0 : 255;
  }
  return resampler::resampler_main(argc, argv, resampler::JobHost::program);
}
