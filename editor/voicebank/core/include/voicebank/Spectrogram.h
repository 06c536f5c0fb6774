// The entry editor's spectrogram: 1024-point Hann-windowed FFT frames every
// 256 sample frames (first channel only), 256 magnitude bins each, kept in a
// cache file beside the sample ("<sample>.nkspec", 512 little-endian bytes
// per frame, no header), the colour schemes and the settings file
// "geneditor".
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

inline constexpr int kSpecFftSize = 1024;
inline constexpr int kSpecBins = 256;
inline constexpr int kSpecHop = 256;
inline constexpr int64_t kSpecFrameBytes = 2 * kSpecBins;
using SpectrumBins = std::array<int16_t, kSpecBins>;

// The number of analysis frames of an interleaved sample array: the k with
// 256 k c not above its last index (0 for no samples).
int64_t SpectrumFrameCount(size_t sampleCount, int channels);

// The transform of one frame; holds the FFT tables and the window.
class SpectrumAnalyser {
 public:
  SpectrumAnalyser();
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;
  // The bins of the frame centred on sample frame `centre` (256 k).
  void Frame(const std::vector<int16_t>& samples, int channels, int64_t centre, SpectrumBins& bins);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string SpectrogramCachePath(std::string_view samplePath);
// A cache is used only when its size is exactly frames * 512 bytes and the
// sample is not newer than it.
bool SpectrogramCacheValid(std::string_view samplePath, int64_t frames);

// Writes the cache of a sample anew. progress(value) is called after every
// frame with the frame's index in the sample array (256 k c); returning false
// cancels. The file is written whole and atomically, so a cancelled or failed
// build leaves no partial file (an older cache is removed, as it is stale).
enum class SpectrogramBuild { Built, Cancelled, Failed };
SpectrogramBuild BuildSpectrogramCache(std::string_view samplePath, const std::vector<int16_t>& samples, int channels,
                                       const std::function<bool(int64_t)>& progress, std::string* error = nullptr);

// Frames read from a cache file; every read is bounded by the file's size.
class SpectrogramCacheReader {
 public:
  // Opens the cache of a sample when it is valid for this frame count.
  bool Open(std::string_view samplePath, int64_t frames);
  bool IsOpen() const { return !bytes_.empty(); }
  int64_t Frames() const { return static_cast<int64_t>(bytes_.size()) / kSpecFrameBytes; }
  // False (bins zero) for a frame the file does not hold.
  bool Read(int64_t k, SpectrumBins& bins) const;

 private:
  std::string bytes_;
};

// The bins of every visible frame: from the cache when it is valid, else
// computed on the spot.
class SpectrumSource {
 public:
  SpectrumSource(std::string_view samplePath, const std::vector<int16_t>& samples, int channels);
  void Frame(int64_t k, SpectrumBins& bins);
  bool FromCache() const { return cache_.IsOpen(); }

 private:
  const std::vector<int16_t>& samples_;
  int channels_;
  SpectrogramCacheReader cache_;
  std::unique_ptr<SpectrumAnalyser> analyser_;
};

// Colour multipliers of a scheme (0-5; others give scheme 0's).
std::array<int32_t, 3> SpectrumColorMul(int scheme);
// The colour of a scaled bin value: red + 256 green + 65536 blue.
uint32_t SpectrumColour(double v, const std::array<int32_t, 3>& mul);

// Deletes every "*.nkspec" of a voice folder and of its direct sub-folders.
void DeleteSpectrumCaches(std::string_view voiceFolder);

// The four persistent choices (settings file "geneditor").
struct SpectrogramSettings {
  int32_t speclevel = 1;   // slider value, -3 .. 3
  int32_t speczoom = 160;  // rows drawn
  int32_t speccolor = 0;   // scheme
  bool specnocache = false;
  float SpecLevel() const;  // 2 ^ slider
  void Load();
  void Save() const;
};

}  // namespace nesk
