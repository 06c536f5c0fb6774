#include "resampler/job.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_codec.h"
#include "resampler/bend.h"
#include "resampler/flags.h"
#include "resampler/formant_filter.h"
#include "resampler/frequency_table.h"
#include "resampler/output_stage.h"
#include "resampler/resample.h"
#include "resampler/reused_buffer.h"
#include "resampler/text_number.h"
#include "resampler/wave_io.h"

namespace resampler {
namespace {

// Set while this thread runs a job, so that a job started from its own
// progress callback fails instead of waiting for itself.
thread_local bool in_job = false;

constexpr const char kUsageBody[] =
    "Usage is ...\n"
    "resampler.exe <input wavfile> <output file> <pitch_percent> <velocity>"
    " [<flags> [<offset> <length_require> [<fixed length> [<end_blank> [<volume> [<modulation> "
    "[<pich bend>...]]]]]]]\n"
    "flags:\n"
    "    N : No formant filter\n"
    "    G : (Re)Generate frequency list\n"
    "    T : Export text frequency list\n"
    "    B : Bressiness parameter. B0..B100, default B50\n"
    "ex :\nresampler.exe infile.wav outfile.wav 120 100 GB60\n";

const std::string& usage_for(JobHost host) {
  static const std::string library = std::string("Voice resampler tool Ver10.4\n") + kUsageBody;
  static const std::string program = std::string("Voice resampler tool Ver10.41r\n") + kUsageBody;
  return host == JobHost::library ? library : program;
}

std::string_view arg(int argc, const char* const* argv, int pos) {
  if (pos >= argc || argv[pos] == nullptr) return {};
  return argv[pos];
}

bool present(int argc, const char* const* argv, int pos) {
  return pos < argc && argv[pos] != nullptr;
}

double number_arg(int argc, const char* const* argv, int pos, double absent, double unreadable) {
  if (!present(argc, argv, pos)) return absent;
  return scan_number(argv[pos]).value_or(unreadable);
}

// The null device of the hosts' file names: "nul", in any case, with or
// without a folder or an extension. Nothing is written for it.
bool is_null_device(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return lower(name[0]) == 'n' && lower(name[1]) == 'u' && lower(name[2]) == 'l';
}

// Flushes the job's messages on every way out of the job.
struct JobScope {
  ~JobScope() {
    std::fflush(stdout);
    std::fflush(stderr);
  }
};

int32_t run(int argc, const char* const* argv, JobHost host, JobState& state) {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  const bool library = host == JobHost::library;

  // 1. Usage.
  if (argc < 5) {
    std::fputs(usage_for(host).c_str(), out);
    return -1;
  }
  // 2. Flags.
  const std::string flags = argc >= 6 ? std::string(arg(argc, argv, 5)) : std::string("L");

  // 3. Input, with the zero room behind the data.
  // Hosts pass texts in the ANSI code page, or in UTF-8 when CP932 cannot
  // hold them; file names reach the file system in UTF-8.
  const std::string input = nesk::FromProcessText(arg(argc, argv, 1));
  const std::string output = nesk::FromProcessText(arg(argc, argv, 2));
  std::optional<SampleBuffer> buffer =
      is_aiff_name(input) ? load_aiff(input, kExtraFrames, state) : load_wav(input, kExtraFrames, state);
  if (!buffer) {
    std::fputs("file load error.\n", out);
    return -1;
  }
  if (state.wave_format.bits_per_sample != 16) {
    std::fputs("file format error.(16 bit only.\n\n", out);
    return -1;
  }
  // A 16-bit sample without a usable rate cannot be resampled: refused like
  // an unreadable file.
  if (state.wave_format.sample_rate < 1 ||
      state.wave_format.sample_rate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    std::fputs("file load error.\n", out);
    return -1;
  }
  // 4. Rate and length.
  const auto rate = static_cast<int32_t>(state.wave_format.sample_rate);
  state.input_rate = rate;
  const int32_t channels = std::max<int32_t>(state.wave_format.channels, 1);
  const int32_t count = wave_frame_count(state.wave_format, state.wave_data_bytes);

  // 5. Reference pitch and the grid. A reference set by `tune` is kept for
  // later jobs.
  const double stored = stored_scale_base();
  state.scale_base = tune_scale_base(stored);
  if (state.scale_base != stored) set_scale_base(state.scale_base);
  build_pitch_grid(state.pitch_grid, state.scale_base, rate, kLargestWindow);

  // 6. Equaliser (library only).
  state.eq_gains.fill(1.0);
  if (library && apply_equalizer(state.eq_gains))
    std::fprintf(out, "equalizer enabled. (%d elements)\n", 256);

  // 7. Frequency table.
  const SampleView view{*buffer, count, rate, channels};
  std::optional<FreqTable> table =
      load_freq_table(input, flags, view, state.pitch_grid, library ? state.progress_callback : nullptr, out);
  if (!table) return -1;

  // 8. Rate ratio.
  const double ratio = static_cast<double>(rate) / kOutputRate;
  if (ratio != 0.0) std::fprintf(out, ":%0.4lf\n", ratio);

  // 9. Timing.
  TimingInput timing_in;
  timing_in.argc = argc;
  timing_in.rate = rate;
  timing_in.sample_count = count;
  timing_in.velocity = number_arg(argc, argv, 4, 100.0, 1.0);
  timing_in.offset = number_arg(argc, argv, 6, 0.0, 0.0);
  timing_in.length_require = number_arg(argc, argv, 7, 0.0, 0.0);
  timing_in.fixed_length = number_arg(argc, argv, 8, 0.0, 0.0);
  timing_in.end_blank = number_arg(argc, argv, 9, 0.0, 0.0);
  timing_in.consonant_flag = consonant_factor_flag(flags);
  NoteTiming timing;
  plan_used_part(timing_in, timing, out, err);
  const double volume = number_arg(argc, argv, 10, 100.0, 1.0);
  const double modulation = number_arg(argc, argv, 11, 100.0, 100.0);
  if (argc >= 11) std::fprintf(out, "ボリューム %0.3lf%%\n", volume);
  if (argc >= 12) std::fprintf(out, "モジュレーション %0.3lf%%\n", modulation);
  plan_length(timing_in, timing, err);
  state.consonant_factor = timing.consonant;

  // 10. Target pitch and output length.
  const TargetPitch target = resolve_target_pitch(state.pitch_grid, arg(argc, argv, 3),
                                                  pitch_tenths_flag(flags), table->average);
  if (target.from_note_name)
    std::fprintf(out, "%0.3lfHz→%0.3lfHz\n", table->average, target.frequency);
  std::fflush(out);
  if (!finish_timing(timing, target.percent, out, err)) {
    std::fputs("note too long.\n", out);
    return -1;
  }
  const auto out_len = static_cast<int32_t>(timing.out_len);

  // 11. Bend mode.
  const BendPlan plan = choose_bend_mode(argc, argv, out_len, timing.used_end);
  if (!plan.message.empty()) std::fputs(plan.message.c_str(), out);

  // 12. Environment curves (library only).
  if (library) {
    state.curves = read_env_curves(out_len);
    if (state.curves.gfactors) std::fputs("gfactors enabled.\n", out);
    if (state.curves.expressions) std::fputs("expressions enabled.\n", out);
    if (state.curves.eqzparams) std::fputs("equalizer params enabled.\n", out);
    if (state.curves.breath) std::fputs("breathiness params enabled.\n", out);
  }

  // 13. Bend table.
  const std::vector<double> bend = build_bend_table(plan, argc, argv, target.frequency);

  // 14-15. The resampling loop.
  std::fputs("処理開始\n", out);
  // The data only (a format whose block size and channels disagree never
  // reaches past the buffer).
  const std::span<const int16_t> data = std::span<const int16_t>(*buffer).first(
      std::min(buffer->size(), static_cast<size_t>(count) * static_cast<size_t>(channels)));
  LoopInput loop;
  loop.timing = &timing;
  loop.pcm = data;
  loop.channels = channels;
  loop.rate = rate;
  loop.table = &*table;
  loop.plan = &plan;
  loop.bend = &bend;
  loop.modulation = modulation;
  loop.saw = has_flag(flags, 'W');
  loop.noise_mix = noise_mix_flag(flags);
  loop.gender = loop_gender_factor(flags);
  loop.expressions = state.curves.expressions ? &*state.curves.expressions : nullptr;
  loop.gfactors = state.curves.gfactors ? &*state.curves.gfactors : nullptr;
  loop.log = out;
  // The note's signals and samples live in this thread's reused buffers.
  ReusedBuffer<double> voiced_buffer, noise_buffer;
  ReusedBuffer<int16_t> samples_buffer;
  std::vector<double>& voiced = *voiced_buffer;
  std::vector<double>& noise = *noise_buffer;
  resample_note(loop, voiced, noise);

  // 16. Output stage.
  OutputStageInput stage;
  stage.voiced = &voiced;
  stage.noise = &noise;
  stage.flags = flags;
  stage.volume = volume;
  stage.breath = state.curves.breath ? &*state.curves.breath : nullptr;
  stage.log = out;
  if (!has_flag(flags, 'N')) {
    stage.filter = [&](std::vector<double>& mixed, std::span<const double> mixed_noise,
                       std::vector<double>& breath) {
      const int32_t band = filter_band_factor(flags, target.frequency, rate, table->average);
      const double gen = filter_gender_factor(flags);
      std::fprintf(out, "filter low=%0.3lfHz factor=%d gen=%0.2lf fce=%0.2lf \n", 43.0 * band, band,
                   gen, fce_flag(flags));
      FormantFilterInput filter;
      filter.voiced = &mixed;
      filter.noise = &breath;
      filter.mixed_noise = mixed_noise;
      filter.samples = data;
      filter.channels = channels;
      filter.source_rate = rate;
      filter.used = timing.used;
      filter.offset = timing.offset;
      filter.fixed = timing.fixed;
      filter.consonant_out = timing.fixed_out / timing.consonant;
      // Source samples per output sample in the consonant, as the loop reads them.
      filter.consonant_step = timing.consonant * timing.ratio;
      filter.band = band;
      filter.gen = gen;
      filter.plan = &plan;
      filter.bend = &bend;
      filter.table = &*table;
      filter.flags = flags;
      filter.eq_gains = &state.eq_gains;
      filter.eqzparams = state.curves.eqzparams ? &*state.curves.eqzparams : nullptr;
      filter.gfactors = state.curves.gfactors ? &*state.curves.gfactors : nullptr;
      filter.log = out;
      formant_filter(filter);
    };
  }
  std::vector<int16_t>& samples = *samples_buffer;
  output_stage(stage, samples);

  // 17. The note's file.
  if (!is_null_device(output)) {
    const int32_t bytes = out_len * 2;
    if (write_wav(output, samples.data(), bytes, 16, 1, kOutputRate) != 0) return -1;
  }
  // 18. Done.
  // Named in UTF-8, as every text printed (the argument may be CP932).
  std::fprintf(out, "完了しました。\n生成ファイル：%s\n", output.c_str());
  return 0;
}

}  // namespace

const char* usage_text(JobHost host) { return usage_for(host).c_str(); }

int32_t resampler_main(int argc, const char* const* argv, JobHost host,
                       progress_callback_t callback) {
  if (in_job || argv == nullptr) return -1;
  in_job = true;
  int32_t result = -1;
  {
    JobScope scope;
    try {
      // Large (the pitch grid and its windows): on the heap, not the stack of
      // a host's worker thread.
      auto state = std::make_unique<JobState>();
      state->progress_callback = callback;
      result = run(argc, argv, host, *state);
    } catch (const std::bad_alloc&) {
      std::fputs("memory error.\n", stdout);
      result = -1;
    } catch (...) {
      result = -1;
    }
  }
  in_job = false;
  return result;
}

void set_job_scale_base(double value) {
  // A reference that is not a positive frequency would leave the grid without
  // pitches; it is ignored, as the variable `tune` falls back for such texts.
  if (!(value > 0.0 && value < 1e12)) return;
  set_scale_base(value);
}

}  // namespace resampler
