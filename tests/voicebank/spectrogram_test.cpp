// The spectrogram: frame count and cache size, the bins of known inputs,
// colours, and the cache's validity, cancelling and bounded reads.
#include <filesystem>
#include <thread>

#include "editor_test_util.h"
#include "platform/paths.h"
#include "voicebank/Spectrogram.h"

namespace nesk::test {
namespace {

// There is one frame for each started block of 256 sample frames: 44100 / 256 = 172.3 gives 173,
// and 257 gives 2.
TEST(Spectrogram, FrameCounts) {
  EXPECT_EQ(SpectrumFrameCount(44100, 1), 173);
  EXPECT_EQ(SpectrumFrameCount(88200, 2), 173);  // stereo: every 256 sample frames
  EXPECT_EQ(SpectrumFrameCount(1, 1), 1);
  EXPECT_EQ(SpectrumFrameCount(0, 1), 0);
  EXPECT_EQ(SpectrumFrameCount(257, 1), 2);
}

// A constant input a gives 2a in bin 0, a in bin 1 and nothing above, so 100 must read 200 and
// 100.
TEST(Spectrogram, BinsOfConstantSilenceAndStereoInput) {
  SpectrumAnalyser a;
  SpectrumBins bins{};
  const std::vector<int16_t> constant(4096, 100);
  a.Frame(constant, 1, 2048, bins);
  EXPECT_EQ(bins[0], 200);
  EXPECT_EQ(bins[1], 100);
  for (int j = 2; j < kSpecBins; ++j) ASSERT_EQ(bins[static_cast<size_t>(j)], 0) << j;

  // Twice 32767 does not fit in 16 bits, so the bin has to be limited and must not wrap to a
  // negative value.
  a.Frame(std::vector<int16_t>(4096, 32767), 1, 2048, bins);
  EXPECT_EQ(bins[0], 32767);  // 2a limited

  a.Frame(std::vector<int16_t>(4096, 0), 1, 2048, bins);
  for (int16_t b : bins) ASSERT_EQ(b, 0);

  // Stereo: only the first channel is read.
  std::vector<int16_t> stereo;
  // The second channel swings at the highest possible frequency. If it were mixed in, it would
  // show up in the top bin, 255.
  for (int i = 0; i < 4096; ++i) {
    stereo.push_back(100);
    stereo.push_back(static_cast<int16_t>(i % 2 ? 3000 : -3000));
  }
  a.Frame(stereo, 2, 1024, bins);
  EXPECT_EQ(bins[0], 200);
  EXPECT_EQ(bins[255], 0);

  // Frame 0 is centred on the first sample: half its inputs are zero.
  a.Frame(constant, 1, 0, bins);
  EXPECT_EQ(bins[0], 100);
}

// Colours hold red in the low byte and blue in the high one. Three bands of 256 steps fill one
// channel after another: for ice blue, then green, then red, with white from 767 upwards. On the
// fire scale 300.4 lies in the second band, so red is full and green is 300 - 256 = 44.
TEST(Spectrogram, ColoursAtLevelOne) {
  const auto ice = SpectrumColorMul(0);
  EXPECT_EQ(SpectrumColour(255, ice), 255u * 65536);  // pure blue
  EXPECT_EQ(SpectrumColour(511, ice), 255u * 65536 + 255 * 256);
  EXPECT_EQ(SpectrumColour(767, ice), 0xFFFFFFu);
  EXPECT_EQ(SpectrumColour(5000, ice), 0xFFFFFFu);
  EXPECT_EQ(SpectrumColour(0, ice), 0u);
  EXPECT_EQ(SpectrumColour(-10, ice), 0u);
  EXPECT_EQ(SpectrumColour(255, SpectrumColorMul(4)), 255u);  // fire: red
  EXPECT_EQ(SpectrumColour(300.4, SpectrumColorMul(4)), 255u + 44 * 256);
}

class SpectrogramCacheTest : public ::testing::Test {
 protected:
  ScratchFolder dir;
  std::string sample = dir / "a.wav";
  // The analysis is given this constant array directly instead of the file's content, so bin 0 is
  // known to be 2 x 1000. The file on disk supplies the path and the time stamp.
  std::vector<int16_t> samples = std::vector<int16_t>(44100, 1000);
  void SetUp() override { PutWav(sample, 44100); }
};

TEST_F(SpectrogramCacheTest, BuildWritesFramesTimesFiveHundredTwelveBytes) {
  std::vector<int64_t> progress;
  ASSERT_EQ(BuildSpectrogramCache(sample, samples, 1,
                                  [&](int64_t v) {
                                    progress.push_back(v);
                                    return true;
                                  }),
            SpectrogramBuild::Built);
  // 173 frames of 256 bins at 2 bytes each: 173 x 512 = 88576.
  EXPECT_EQ(FileSize(SpectrogramCachePath(sample)), 88576);
  EXPECT_EQ(progress.size(), 173u);
  // Progress is reported once per frame as the frame's sample position, so the last value belongs
  // to frame 172 and not to the end of the sample.
  EXPECT_EQ(progress.back(), 172 * 256);
  SpectrogramCacheReader r;
  ASSERT_TRUE(r.Open(sample, 173));
  SpectrumBins bins{};
  ASSERT_TRUE(r.Read(100, bins));
  EXPECT_EQ(bins[0], 2000);
  EXPECT_FALSE(r.Read(173, bins));  // past the end: nothing read
  EXPECT_FALSE(r.Read(-1, bins));
  SpectrumSource source(sample, samples, 1);
  EXPECT_TRUE(source.FromCache());
}

TEST_F(SpectrogramCacheTest, CancelledBuildLeavesNoFile) {
  ASSERT_EQ(BuildSpectrogramCache(sample, samples, 1, [](int64_t) { return true; }), SpectrogramBuild::Built);
  // A stale cache and a build cancelled at frame 10.
  int frames = 0;
  // The callback returns false on its tenth call. The complete cache from the first build goes
  // too, so after a cancel neither old nor partial data can be picked up.
  EXPECT_EQ(BuildSpectrogramCache(sample, samples, 1, [&](int64_t) { return ++frames < 10; }),
            SpectrogramBuild::Cancelled);
  EXPECT_FALSE(FileExists(SpectrogramCachePath(sample)));
}

// A cache counts as valid only if its size is exactly the expected frames times 512 and it is not
// older than the sample. One byte less or one frame more is enough to reject it.
TEST_F(SpectrogramCacheTest, TruncatedOrOlderCacheIsNotUsed) {
  ASSERT_EQ(BuildSpectrogramCache(sample, samples, 1, {}), SpectrogramBuild::Built);
  EXPECT_TRUE(SpectrogramCacheValid(sample, 173));
  EXPECT_FALSE(SpectrogramCacheValid(sample, 174));  // made for another length
  const std::string cache = SpectrogramCachePath(sample);
  std::filesystem::resize_file(cache, 88576 - 1);
  EXPECT_FALSE(SpectrogramCacheValid(sample, 173));
  // SpectrumSource falls back to the samples in memory when the cache is rejected, and must give
  // the same bins as the cached frame would.
  SpectrumSource source(sample, samples, 1);
  EXPECT_FALSE(source.FromCache());
  SpectrumBins bins{};
  source.Frame(100, bins);  // computed on the spot
  EXPECT_EQ(bins[0], 2000);

  // Rebuilding restores the right size, so the check below can fail only because of the time. Five
  // seconds is more than coarse file time stamps could hide.
  ASSERT_EQ(BuildSpectrogramCache(sample, samples, 1, {}), SpectrogramBuild::Built);
  const auto later = std::filesystem::last_write_time(cache) + std::chrono::seconds(5);
  std::filesystem::last_write_time(sample, later);  // the sample is newer
  EXPECT_FALSE(SpectrogramCacheValid(sample, 173));
}

// The sweep reaches the folder and its direct sub-folders but goes no deeper, and it removes only
// files with the cache's extension.
TEST_F(SpectrogramCacheTest, DeleteSpectrumCachesSweepsFolderAndSubFolders) {
  Put(dir / "x.wav.nkspec", "1");
  Put(dir / "sub/y.wav.nkspec", "1");
  Put(dir / "sub/deeper/z.wav.nkspec", "1");
  Put(dir / "keep.txt", "1");
  DeleteSpectrumCaches(dir.path());
  EXPECT_FALSE(FileExists(dir / "x.wav.nkspec"));
  EXPECT_FALSE(FileExists(dir / "sub/y.wav.nkspec"));
  EXPECT_TRUE(FileExists(dir / "sub/deeper/z.wav.nkspec"));
  EXPECT_TRUE(FileExists(dir / "keep.txt"));
}

}  // namespace
}  // namespace nesk::test
