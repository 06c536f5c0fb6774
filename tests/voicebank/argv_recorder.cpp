// Stands in for the resampler: appends its arguments to the file named by
// NESK_ARGV_LOG, one record per run: the count, then each argument as its
// byte length, a colon and its bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* log = std::getenv("NESK_ARGV_LOG");
  if (!log) return 2;
  FILE* f = std::fopen(log, "ab");
  if (!f) return 2;
  std::fprintf(f, "%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) {
    std::fprintf(f, "%zu:", std::strlen(argv[i]));
    std::fwrite(argv[i], 1, std::strlen(argv[i]), f);
    std::fputc('\n', f);
  }
  std::fclose(f);
  return 0;
}
