// resampler <input wavfile> <output file> <pitch_percent> <velocity> [<flags> ...]
// Runs one job and exits with its result (0 written, -1 failed).
#include "resampler/job.h"

int main(int argc, char** argv) {
  return resampler::resampler_main(argc, argv, resampler::JobHost::program);
}
