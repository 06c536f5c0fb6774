// Spectrogram frames, their cache file, colours and settings.
#include "voicebank/Spectrogram.h"

#include <cmath>
#include <filesystem>

#include "services/FileMessages.h"
#include "songdata/VoiceBankText.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "resampler/fft.h"
#include "services/StringMap.h"

namespace nesk {

namespace fs = std::filesystem;

// Rounds up, so a partial hop at the end still gets a frame: in mono, kSpecHop samples give one
// frame and one sample more gives two. The early return also keeps the unsigned subtraction from
// wrapping.
int64_t SpectrumFrameCount(size_t sampleCount, int channels) {
  if (sampleCount == 0) return 0;
  const int64_t c = channels < 1 ? 1 : channels;
  return static_cast<int64_t>(sampleCount - 1) / (kSpecHop * c) + 1;
}

struct SpectrumAnalyser::Impl {
  resampler::FftObject fft;
  std::array<double, kSpecFftSize> window{};
  std::array<double, kSpecFftSize> re{}, im{};
};

SpectrumAnalyser::SpectrumAnalyser() : impl_(std::make_unique<Impl>()) {
  resampler::fft_init(impl_->fft, kSpecFftSize);
  const double twoPi = 8 * std::atan(1.0);
  // A Hann window, 0 at the first point and 1 in the middle, which fades the ends of each frame so
  // that cutting it out adds less spurious spectrum.
  for (int i = 0; i < kSpecFftSize; ++i) impl_->window[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(twoPi * i / kSpecFftSize);
}

// The transform is freed here, while impl_ still exists; the member itself goes after this body.
SpectrumAnalyser::~SpectrumAnalyser() { resampler::fft_free(impl_->fft); }

// Takes kSpecFftSize points around the centre from the first channel, windows and transforms them,
// and stores scaled magnitudes. Points before the start or past the end count as silence, so the
// centre may lie at either edge of the sample. The work arrays belong to the analyser, so one
// object cannot serve two calls at once.
void SpectrumAnalyser::Frame(const std::vector<int16_t>& samples, int channels, int64_t centre, SpectrumBins& bins) {
  const int64_t c = channels < 1 ? 1 : channels;
  const int64_t frames = static_cast<int64_t>(samples.size()) / c + (static_cast<int64_t>(samples.size()) % c ? 1 : 0);
  Impl& d = *impl_;
  for (int i = 0; i < kSpecFftSize; ++i) {
    const int64_t f = centre - kSpecFftSize / 2 + i;
    const int64_t at = f * c;
    const double x = (f >= 0 && f < frames && at < static_cast<int64_t>(samples.size())) ? samples[static_cast<size_t>(at)] : 0;
    d.re[static_cast<size_t>(i)] = x * d.window[static_cast<size_t>(i)];
    d.im[static_cast<size_t>(i)] = 0;
  }
  // The magnitudes of a real frame are the same whichever sign the
  // transform's exponent takes.
  resampler::fft_transform(d.fft, false, d.re.data(), d.im.data());
  for (int j = 0; j < kSpecBins; ++j) {
    const double m = std::sqrt(d.re[static_cast<size_t>(j)] * d.re[static_cast<size_t>(j)] +
                               d.im[static_cast<size_t>(j)] * d.im[static_cast<size_t>(j)]) / 256.0;
    // Rounded and held to the 16-bit range, since a loud tone could otherwise wrap to a wrong
    // value.
    bins[static_cast<size_t>(j)] = ClampTo<int16_t>(RoundHalfEven(m));
  }
}

std::string SpectrogramCachePath(std::string_view samplePath) { return std::string(samplePath) + ".nkspec"; }

// A cache counts when its size is exactly that of the expected frames and it is not older than the
// sample. If the sample's time cannot be read, the size alone decides; if the cache's time cannot
// be read, it is refused.
bool SpectrogramCacheValid(std::string_view samplePath, int64_t frames) {
  if (samplePath.empty()) return false;  // no sample to cache beside
  const std::string cache = SpectrogramCachePath(samplePath);
  if (frames <= 0 || FileSize(cache) != frames * kSpecFrameBytes) return false;
  std::error_code e1, e2;
  const auto sampleTime = fs::last_write_time(FsPath(samplePath), e1);
  const auto cacheTime = fs::last_write_time(FsPath(cache), e2);
  if (e2) return false;
  return e1 || sampleTime <= cacheTime;
}

// Computes all frames in memory and writes the file once at the end, so cancelling leaves no
// partial cache. The callback gets the position in stored values, channels included, and returns
// false to stop. A sample with no frames fails, though a stale cache has been removed by then.
SpectrogramBuild BuildSpectrogramCache(std::string_view samplePath, const std::vector<int16_t>& samples, int channels,
                                       const std::function<bool(int64_t)>& progress, std::string* error) {
  if (samplePath.empty()) return SpectrogramBuild::Failed;
  const std::string cache = SpectrogramCachePath(samplePath);
  const int64_t frames = SpectrumFrameCount(samples.size(), channels);
  const int64_t c = channels < 1 ? 1 : channels;
  // A stale cache goes first, so a cancelled build leaves none behind.
  if (FileExists(cache)) DeleteFile(cache);
  std::string bytes(static_cast<size_t>(frames * kSpecFrameBytes), '\0');
  SpectrumAnalyser analyser;
  SpectrumBins bins{};
  for (int64_t k = 0; k < frames; ++k) {
    analyser.Frame(samples, channels, k * kSpecHop, bins);
    char* out = bytes.data() + k * kSpecFrameBytes;
    for (int j = 0; j < kSpecBins; ++j) {
      const auto v = static_cast<uint16_t>(bins[static_cast<size_t>(j)]);
      // Low byte first, the order SpectrogramCacheReader::Read puts together again whatever the
      // machine's own byte order.
      out[2 * j] = static_cast<char>(v & 0xFF);
      out[2 * j + 1] = static_cast<char>(v >> 8);
    }
    if (progress && !progress(k * kSpecHop * c)) return SpectrogramBuild::Cancelled;
  }
  if (frames == 0) return SpectrogramBuild::Failed;
  if (WriteFileAtomic(cache, bytes, error, -1, false)) return SpectrogramBuild::Built;
  if (error) *error = CannotWriteText(cache, *error);
  return SpectrogramBuild::Failed;
}

bool SpectrogramCacheReader::Open(std::string_view samplePath, int64_t frames) {
  bytes_.clear();
  if (!SpectrogramCacheValid(samplePath, frames)) return false;
  // The size is checked again on the bytes actually read, because the file can change between the
  // validity test and the read.
  if (!ReadWholeFile(SpectrogramCachePath(samplePath), bytes_) ||
      static_cast<int64_t>(bytes_.size()) != frames * kSpecFrameBytes) {
    bytes_.clear();
    return false;
  }
  return true;
}

// A frame outside the cache yields zero bins as well as false, so a caller that ignores the
// result, as SpectrumSource::Frame does, draws it as silence.
bool SpectrogramCacheReader::Read(int64_t k, SpectrumBins& bins) const {
  if (k < 0 || k >= Frames()) {
    bins.fill(0);
    return false;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(bytes_.data() + k * kSpecFrameBytes);
  for (int j = 0; j < kSpecBins; ++j) {
    bins[static_cast<size_t>(j)] = static_cast<int16_t>(static_cast<uint16_t>(in[2 * j] | (in[2 * j + 1] << 8)));
  }
  return true;
}

SpectrumSource::SpectrumSource(std::string_view samplePath, const std::vector<int16_t>& samples, int channels)
    : samples_(samples), channels_(channels) {
  // The analyser is built just when no valid cache opens, and Frame relies on one of the two being
  // there.
  if (!cache_.Open(samplePath, SpectrumFrameCount(samples.size(), channels))) {
    analyser_ = std::make_unique<SpectrumAnalyser>();
  }
}

void SpectrumSource::Frame(int64_t k, SpectrumBins& bins) {
  if (cache_.IsOpen()) {
    cache_.Read(k, bins);
  } else {
    analyser_->Frame(samples_, channels_, k * kSpecHop, bins);
  }
}

// Each scheme is a different assignment of the three ramps of SpectrumColour to the three colour
// bytes. A scheme outside 0 to 5 falls back to the first.
std::array<int32_t, 3> SpectrumColorMul(int scheme) {
  static constexpr std::array<std::array<int32_t, 3>, 6> kMul{{{65536, 256, 1},
                                                               {65536, 1, 256},
                                                               {256, 65536, 1},
                                                               {256, 1, 65536},
                                                               {1, 256, 65536},
                                                               {1, 65536, 256}}};
  return kMul[static_cast<size_t>(scheme >= 0 && scheme < 6 ? scheme : 0)];
}

// Three ramps light up one after another over 0 to 768. A value of 600 gives c1 = 255, c2 = 255
// and c3 = 88, which the first scheme packs as 0xFFFF58.
uint32_t SpectrumColour(double v, const std::array<int32_t, 3>& mul) {
  const int64_t c3 = v >= 768 ? 255 : v < 512 ? 0 : RoundHalfEven(v - 512);
  const int64_t c2 = v >= 512 ? 255 : v < 256 ? 0 : RoundHalfEven(v - 256);
  const int64_t c1 = static_cast<int64_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  return static_cast<uint32_t>(c1 * mul[0] + c2 * mul[1] + c3 * mul[2]);
}

// Sweeps the voice folder and its direct subfolders, not deeper ones.
void DeleteSpectrumCaches(std::string_view voiceFolder) {
  auto sweep = [](const std::string& folder) {
    for (const std::string& f : voicebank::ListFiles(folder)) {
      if (EndsWithNoCase(f, ".nkspec")) DeleteFile(folder + "\\" + f);
    }
  };
  const std::string folder(voiceFolder);
  sweep(folder);
  for (const std::string& sub : voicebank::ListFolders(folder)) sweep(folder + "\\" + sub);
}

// The divisor DrawSpectrum applies to each bin: a speclevel of 3 gives 8, so a bin of 2048 becomes
// 256. Each step up halves the brightness value.
float SpectrogramSettings::SpecLevel() const { return std::pow(2.0f, static_cast<float>(speclevel)); }

void SpectrogramSettings::Load() {
  clsIniFile ini;
  ini.setName("geneditor");
  if (ini.Load() == 0) {
    *this = SpectrogramSettings{};
    return;
  }
  speclevel = static_cast<int32_t>(RoundHalfEven(Val(ini.Item("speclevel"))));
  // Zoom and scheme are narrowed to 16 bits by saturation; their usable ranges are enforced where
  // they are drawn.
  speczoom = ClampTo<int16_t>(RoundHalfEven(Val(ini.Item("speczoom"))));
  speccolor = ClampTo<int16_t>(RoundHalfEven(Val(ini.Item("speccolor"))));
  specnocache = Val(ini.Item("specnocache")) != 0;
}

void SpectrogramSettings::Save() const {
  clsIniFile ini;
  ini.setName("geneditor");
  // Loading first keeps the other entries of the shared settings file when it is saved again.
  ini.Load();
  ini.setValue("speclevel", std::to_string(speclevel));
  ini.setValue("speczoom", std::to_string(speczoom));
  ini.setValue("speccolor", std::to_string(speccolor));
  ini.setValue("specnocache", specnocache ? "1" : "0");
  ini.Save();
}

}  // namespace nesk
