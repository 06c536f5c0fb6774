#pragma once
// A sample's frequency table: f0 and amplitude per frame of 256 samples and
// the average f0, stored beside the sample as ".frq" (binary) and, on
// request, ".frt" (text).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resampler/job_state.h"
#include "resampler/pitch_grid.h"

namespace resampler {

struct FreqTable {
  std::vector<double> freq;  // Hz per frame
  std::vector<double> amp;   // per frame
  double average = 0.0;      // Hz
  int32_t step = kFrameSize;
  int32_t frames() const { return static_cast<int32_t>(freq.size()); }
};

// The table names of a sample: the path plus ".frq" / ".frt", with the dot of
// the first ".wav.frq" / ".wav.frt" turned into "_" (a.wav -> a_wav.frq).
std::string frq_file_name(std::string_view sample_path);
std::string frt_file_name(std::string_view sample_path);

// Stored tables of the sample at `sample_path`; nothing when the file is
// missing, not a table of 256-sample frames, holds no frames, or is cut short.
std::optional<FreqTable> read_frq(std::string_view sample_path);
std::optional<FreqTable> read_frt(std::string_view sample_path);

// Write the table (atomically). False when the file could not be written.
bool write_frq(std::string_view sample_path, const FreqTable& table);
bool write_frt(std::string_view sample_path, const FreqTable& table, const PitchGrid& grid);

// True when the table fits a sample of `frame_count` frames (N + 1 frames,
// N = frame_count / 256) and holds finite values: frequencies and the average
// above 0, amplitudes not negative.
bool table_fits(const FreqTable& table, int32_t frame_count);

struct SampleView {
  std::span<const int16_t> samples;  // interleaved, with the zero room behind the data
  int32_t frame_count = 0;           // S
  int32_t rate = 0;
  int32_t channels = 1;
};

// The table of a job: the stored ".frq", else a ".frt" (converted to ".frq"
// at once), else a new analysis stored as ".frq". Flags: "G" builds anew even
// when a table is stored, "T" also writes ".frt", "I" selects the FFT route of
// the analysis. Gives N + 2 entries (the last a copy of entry N), or nothing
// when the callback cancelled the analysis.
std::optional<FreqTable> load_freq_table(std::string_view sample_path, std::string_view flags,
                                         const SampleView& sample, const PitchGrid& grid,
                                         progress_callback_t callback, std::FILE* log = stdout);

}  // namespace resampler
