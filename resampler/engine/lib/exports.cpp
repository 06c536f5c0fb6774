// The two exports of resamplerlib.so.
#include <cstdint>

#include "resampler/job.h"

#define RESAMPLER_EXPORT extern "C" __attribute__((visibility("default")))

// One job: the thirteen argument texts of the note, then the progress callback
// (may be null). Returns 0 when the note was written, -1 otherwise.
RESAMPLER_EXPORT int32_t exec(const char* input_wavfile, const char* output_file,
                              const char* pitch_percent, const char* velocity, const char* flags,
                              const char* offset, const char* length_require,
                              const char* fixed_length, const char* end_blank, const char* volume,
                              const char* modulation, const char* bend_head, const char* bend_data,
                              resampler::progress_callback_t progress_callback) {
  const char* argv[14] = {nullptr,        input_wavfile, output_file, pitch_percent, velocity,
                          flags,          offset,        length_require, fixed_length, end_blank,
                          volume,         modulation,    bend_head,   bend_data};
  return resampler::resampler_main(14, argv, resampler::JobHost::library, progress_callback);
}

// The frequency of A4 in Hz for the note names of later jobs.
RESAMPLER_EXPORT int32_t setScaleBase(double scale_base) {
  resampler::set_job_scale_base(scale_base);
  return 0;
}
