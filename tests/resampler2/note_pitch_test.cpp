// Notes sing the pitch they are asked for: the vowels of the default voice
// bank and a recorded-style voice, with the default flags, an octave below,
// at, a fifth above, one and two octaves above the sample's own pitch,
// measured with the tests' own tracker (pitch_track.h).
#include <gtest/gtest.h>

#include <cstring>

#include "note_util.h"
#include "pitch_track.h"
#include "synth.h"

using namespace note_test;
namespace pt = pitch_test;

namespace {

struct Sample {
  const char* name;  // a vowel of the default bank, or "recorded"
};

std::ostream& operator<<(std::ostream& os, const Sample& s) { return os << s.name; }

class NotePitch : public testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    ASSERT_NE(library().exec, nullptr) << "resamplerlib.so not built";
    input_ = dir_ / "voice.wav";
    const std::string name = GetParam().name;
    if (name == "recorded") {
      // 150 Hz, drifting by 3 %, 1 % jitter, 10 % shimmer.
      write_wav_file(input_, resampler_test::recorded_voice(44100, 44100, 150.0, 0.03, 0.01, 0.10),
                     44100);
    } else {
      const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
      if (!fs::exists(bank / (name + ".wav"))) GTEST_SKIP() << "the voice bank is not built";
      fs::copy_file(bank / (name + ".wav"), input_);
    }
  }

  // A note of 800 ms after 100 ms of offset with 200 ms unstretched, at
  // `percent` of the sample's pitch.
  Wave render(const std::string& percent, const std::string& flags, const std::string& modulation) {
    const std::string out = dir_ / "note.wav";
    EXPECT_EQ(run_exec({input_, out, percent, "100", flags, "100", "800", "200", "0", "100", modulation, "", ""}),
              0);
    return read_wav_file(out);
  }

  // The sample's average pitch from its stored table (made by the first job).
  double average_pitch() const {
    const std::string table = slurp(dir_ / "voice_wav.frq");
    double average = 0;
    if (table.size() >= 20) std::memcpy(&average, table.data() + 12, 8);
    return average;
  }

  TempDir dir_;
  std::string input_;
};

bool octave_off(double c) {
  const double octaves = std::round(c / 1200.0);
  return octaves != 0 && std::fabs(c - 1200.0 * octaves) < 100.0;
}

TEST_P(NotePitch, SingsTheAskedNote) {
  const pt::Tracker tracker;
  struct Shift {
    const char* percent;
    double ratio;
  };
  const Shift shifts[] = {{"50", 0.5}, {"100", 1.0}, {"149.8307", 1.498307}, {"200", 2.0}, {"400", 4.0}};
  ASSERT_TRUE(render("100", "", "0").ok);
  const double average = average_pitch();
  ASSERT_GT(average, 55.0);

  for (const Shift& shift : shifts) {
    const double asked = average * shift.ratio;
    for (const char* modulation : {"0", "100"}) {
      SCOPED_TRACE(testing::Message() << shift.percent << " % modulation " << modulation);
      const Wave w = render(shift.percent, "", modulation);
      ASSERT_TRUE(w.ok);
      const auto frames = tracker.track(w.samples);
      const auto body = pt::body(frames);
      ASSERT_GT(body.size(), 40u);
      // With modulation 0 the note is the asked note; with 100 it keeps the
      // sample's own pitch movement, which the note without the formant
      // filter shows frame by frame.
      std::vector<pt::Frame> plain;
      if (std::string(modulation) == "100") {
        const Wave n = render(shift.percent, "N", modulation);
        ASSERT_TRUE(n.ok);
        plain = tracker.track(n.samples);
        std::vector<double> f;
        for (const pt::Frame* fr : pt::body(plain))
          if (fr->f0 > 0) f.push_back(fr->f0);
        // The recorded-style voice drifts by 3 % (about 50 cents) around its
        // average.
        EXPECT_NEAR(pt::cents(pt::median(f), asked), 0.0, 60.0);
      }
      size_t within = 0, octaves = 0;
      for (const pt::Frame* fr : body) {
        if (fr->f0 <= 0) continue;
        const size_t i = static_cast<size_t>(fr - frames.data());
        double expected = asked;
        if (!plain.empty()) {
          // Frames where the note without the filter is itself off are not
          // what this compares.
          if (i >= plain.size() || plain[i].f0 <= 0 || std::fabs(pt::cents(plain[i].f0, asked)) > 100)
            continue;
          expected = plain[i].f0;
        }
        const double c = pt::cents(fr->f0, expected);
        if (std::fabs(c) <= 20.0) ++within;
        // Where the sample's own voicing fades (its last cycles), the
        // period is unclear; a clearly voiced frame is never an octave off.
        if (fr->strength >= 0.75 && octave_off(c)) {
          ++octaves;
          ADD_FAILURE() << "frame " << i << ": " << fr->f0 << " Hz, expected " << expected;
        }
      }
      EXPECT_GE(static_cast<double>(within), 0.9 * static_cast<double>(body.size()))
          << within << " of " << body.size() << " frames within 20 cents";
      EXPECT_EQ(octaves, 0u);
      RecordProperty(std::string("within_") + shift.percent + "_m" + modulation,
                     std::to_string(within) + "/" + std::to_string(body.size()));
    }
  }
}

TEST_P(NotePitch, AnOctaveDownKeepsAClearVoice) {
  // The correlation at the period, frame by frame, of the sample and of the
  // note an octave below it.
  const pt::Tracker tracker;
  ASSERT_TRUE(render("100", "", "0").ok);
  const double average = average_pitch();
  ASSERT_GT(average, 55.0);
  const Wave source = read_wav_file(input_);
  ASSERT_TRUE(source.ok);
  auto clarity = [&](const std::vector<int16_t>& x, double f0) {
    const auto frames = tracker.track(x);
    std::vector<double> r;
    for (const pt::Frame* fr : pt::body(frames)) r.push_back(pt::strength_near(*fr, 44100.0 / f0));
    return pt::median(r);
  };
  const double own = clarity(source.samples, average);
  const Wave low = render("50", "", "0");
  ASSERT_TRUE(low.ok);
  const double note = clarity(low.samples, average / 2);
  EXPECT_GT(own, 0.8);
  EXPECT_GE(note, own - 0.12) << "sample " << own << ", note an octave down " << note;
}

std::string sample_name(const testing::TestParamInfo<Sample>& info) {
  static const char* const names[] = {"a", "i", "u", "e", "o", "recorded"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Samples, NotePitch,
                         testing::Values(Sample{"あ"}, Sample{"い"}, Sample{"う"}, Sample{"え"},
                                         Sample{"お"}, Sample{"recorded"}),
                         sample_name);

}  // namespace
