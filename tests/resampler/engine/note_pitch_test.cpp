// Notes sing the pitch they are asked for: the vowels of the default voice
// bank and a recorded-style voice, with the default flags, an octave below,
// at, a fifth above, one and two octaves above the sample's own pitch,
// measured with the tests' own tracker (pitch_track.h).
#include <gtest/gtest.h>

#include <cstring>

#include "note_util.h"
#include "pitch_track.h"
#include "resampler/frequency_table.h"
#include "synth.h"

using namespace note_test;
namespace pt = pitch_test;

namespace {

struct Sample {
  const char* name;  // a vowel of the default bank, or "recorded"
  const char* id;    // the test's name for it
};

std::ostream& operator<<(std::ostream& os, const Sample& s) { return os << s.name; }

// A test's sample in a folder of its own, and the notes sung from it.
struct NoteFolder {
  TempDir dir;
  std::string input = dir / "voice.wav";

  // Copies a vowel of the default bank; false when the bank is not built.
  bool take_vowel(const std::string& name) {
    const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
    if (!fs::exists(bank / (name + ".wav"))) return false;
    fs::copy_file(bank / (name + ".wav"), input);
    return true;
  }

  // A note of 800 ms after 100 ms of offset with 200 ms unstretched, at
  // `percent` of the sample's pitch.
  Wave render(const std::string& percent, const std::string& flags, const std::string& modulation) {
    const std::string out = dir / "note.wav";
    EXPECT_EQ(run_exec({input, out, percent, "100", flags, "100", "800", "200", "0", "100", modulation, "", ""}),
              0);
    return read_wav_file(out);
  }

  // The sample's average pitch from its stored table (made by the first job).
  double average_pitch() const {
    const std::string table = slurp(dir / "voice_wav.frq");
    double average = 0;
    if (table.size() >= 20) std::memcpy(&average, table.data() + 12, 8);
    return average;
  }
};

class NotePitch : public testing::TestWithParam<Sample>, protected NoteFolder {
 protected:
  void SetUp() override {
    ASSERT_NE(library().exec, nullptr) << "resamplerlib.so not built";
    const std::string name = GetParam().name;
    if (name == "recorded") {
      // 150 Hz, drifting by 3 %, 1 % jitter, 10 % shimmer.
      write_wav_file(input, resampler_test::recorded_voice(44100, 44100, 150.0, 0.03, 0.01, 0.10),
                     44100);
    } else if (!take_vowel(name)) {
      GTEST_SKIP() << "the voice bank is not built";
    }
  }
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
        // period is unclear; a clearly voiced frame whose correlation spans
        // the note's body is never an octave off.
        if (fr->strength >= 0.75 && octave_off(c) && pt::spans_body(frames, i, 44100.0 / expected, tracker.hop)) {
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
  const Wave source = read_wav_file(input);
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

std::string sample_name(const testing::TestParamInfo<Sample>& info) { return info.param.id; }

INSTANTIATE_TEST_SUITE_P(Samples, NotePitch,
                         testing::Values(Sample{"あ", "a"}, Sample{"い", "i"}, Sample{"う", "u"}, Sample{"え", "e"},
                                         Sample{"お", "o"}, Sample{"recorded", "recorded"}),
                         sample_name);

// Low and high notes at modulation 0, from two octaves below the sample to
// two octaves above it, measured with a tracker whose pitch floor lies below
// half the asked note:
// - every note is the asked note and no frame is an octave off; below the
//   sample also with a gender factor either way, without the breath (B0) and
//   with the pitch raised by flag t;
// - below the sample, with the default flags and without the breath, nothing
//   sounds at the odd half-harmonics and the note is as clear as without the
//   formant filter; without the breath it also keeps the level it has
//   without the filter;
// - at the sample's own pitch the note is at least as clear as it has been;
// - above the sample the note keeps the level it has without the filter (the
//   output is normalised to its peak, so a filter that leaves a note quieter
//   against its peak makes it sing quieter);
// - a note cut off while the voice still sings ends at the level of its body.
struct RangeVoice {
  const char* id;      // the test's name for it
  const char* name;
  double f0;           // a recorded-style voice at f0 Hz; 0: the bank's vowel `name`
  double own_clarity;  // the least HNR (dB) of the note at the sample's own pitch
};

std::ostream& operator<<(std::ostream& os, const RangeVoice& v) { return os << v.name; }

class NoteRange : public testing::TestWithParam<RangeVoice>, protected NoteFolder {
 protected:
  void SetUp() override {
    ASSERT_NE(library().exec, nullptr) << "resamplerlib.so not built";
    const RangeVoice& v = GetParam();
    if (v.f0 > 0) {
      // Drifting by 3 %, 1 % jitter, 10 % shimmer and a little breath, with a
      // frequency table made from its own cycles, so that the notes depend
      // on the filter and the loop only.
      std::vector<double> cycles;
      write_wav_file(input,
                     resampler_test::recorded_voice(44100, 44100, v.f0, 0.03, 0.01, 0.10, 12000.0, 2024, &cycles),
                     44100);
      resampler::FreqTable table;
      double sum = 0;
      for (int32_t j = 0; j <= 44100 / resampler::kFrameSize; ++j) {
        const double at = j * static_cast<double>(resampler::kFrameSize);
        size_t c = 0;
        while (c + 2 < cycles.size() && cycles[c + 1] <= at) ++c;
        const double f = 44100.0 / (cycles[c + 1] - cycles[c]);
        table.freq.push_back(f);
        table.amp.push_back(1.0);
        sum += f;
      }
      table.average = sum / static_cast<double>(table.freq.size());
      ASSERT_TRUE(resampler::write_frq(input, table));
    } else if (!take_vowel(v.name)) {
      GTEST_SKIP() << "the voice bank is not built";
    }
  }
};

// A note's body by the tracker's frames: its level (dB, RMS over the body's
// frames), and whether it is the asked note with no frame an octave off.
struct Sung {
  double level = 0;
  std::vector<pt::Frame> frames;
  std::vector<const pt::Frame*> body;
};

Sung sing(const Wave& w, double asked) {
  Sung s;
  const pt::Tracker tracker = pt::tracker_for(asked);
  s.frames = tracker.track(w.samples);
  s.body = pt::body(s.frames);
  double power = 0;
  for (const pt::Frame* fr : s.body) power += fr->rms * fr->rms;
  s.level = 10.0 * std::log10(std::max(power / std::max<double>(static_cast<double>(s.body.size()), 1.0), 1e-9));
  EXPECT_GT(s.body.size(), 40u);
  size_t within = 0, octaves = 0;
  for (const pt::Frame* fr : s.body) {
    if (fr->f0 <= 0) continue;
    const double c = pt::cents(fr->f0, asked);
    if (std::fabs(c) <= 20.0) ++within;
    // As above: a clearly voiced frame is never an octave off.
    const auto i = static_cast<size_t>(fr - s.frames.data());
    if (fr->strength >= 0.75 && octave_off(c) && pt::spans_body(s.frames, i, 44100.0 / asked, tracker.hop)) {
      ++octaves;
      ADD_FAILURE() << "frame at " << fr->start << ": " << fr->f0 << " Hz, strength " << fr->strength;
    }
  }
  EXPECT_GE(static_cast<double>(within), 0.9 * static_cast<double>(s.body.size()))
      << within << " of " << s.body.size() << " frames within 20 cents";
  EXPECT_EQ(octaves, 0u) << "frames an octave off";
  return s;
}

double median_clarity(const Sung& s, double asked) {
  std::vector<double> clarity;
  for (const pt::Frame* fr : s.body) clarity.push_back(pt::strength_near(*fr, 44100.0 / asked));
  return pt::median(clarity);
}

// MIDI note n as a note name ("C4" is 60).
std::string note_name(int n) {
  static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return names[n % 12] + std::to_string(n / 12 - 1);
}

TEST_P(NoteRange, SingsCleanlyFromTwoOctavesBelowToTwoAbove) {
  const RangeVoice& voice = GetParam();
  ASSERT_TRUE(render("100", "", "0").ok);
  const double average = average_pitch();
  ASSERT_GT(average, 55.0);
  for (const double percent : {25.0, 50.0, 100.0, 149.8307, 200.0, 400.0}) {
    SCOPED_TRACE(testing::Message() << percent << " %");
    const double asked = average * percent / 100.0;
    const std::string pitch = std::to_string(percent);
    const Wave w = render(pitch, "", "0");
    ASSERT_TRUE(w.ok);
    const Sung note = sing(w, asked);
    const Wave plain_wave = render(pitch, "N", "0");
    ASSERT_TRUE(plain_wave.ok);
    const Sung plain = sing(plain_wave, asked);
    const double r = median_clarity(note, asked);
    RecordProperty("level_against_N_" + pitch, std::to_string(note.level - plain.level));
    if (percent == 100.0) {
      EXPECT_GE(pt::hnr_of(r), voice.own_clarity) << "clarity at the sample's own pitch";
      continue;
    }
    if (percent > 100.0) {
      EXPECT_NEAR(note.level, plain.level, 4.0) << "level against the note without the filter (dB)";
      continue;
    }
    // Below the sample: as clear as without the filter, within 3 dB of HNR.
    const double hnr_plain = pt::hnr_of(median_clarity(plain, asked));
    auto clean = [&](const Wave& shaped, const Sung& sung, const std::string& flags) {
      const double halves = pt::half_harmonic_level(shaped.samples, asked);
      EXPECT_LE(halves, -22.0) << "odd half-harmonics against the harmonics";
      RecordProperty("half_harmonics_" + flags + pitch, std::to_string(halves));
      EXPECT_GE(pt::hnr_of(median_clarity(sung, asked)), hnr_plain - 3.0)
          << "HNR (dB) against the note without the filter";
    };
    clean(w, note, "");
    for (const char* flags : {"g-10", "g+10", "B0"}) {
      SCOPED_TRACE(flags);
      const Wave shaped = render(pitch, flags, "0");
      ASSERT_TRUE(shaped.ok);
      const Sung sung = sing(shaped, asked);
      // Without the breath nothing masks what the filter raises between the
      // note's harmonics, and nothing it raises may set the peak the note is
      // normalised to.
      if (std::string(flags) == "B0") {
        clean(shaped, sung, flags);
        EXPECT_NEAR(sung.level, plain.level, 4.0) << "level against the note without the filter (dB)";
      }
    }
    // Flag t raises a named note by tenths of a semitone: the note two
    // semitones below the asked one, raised by 20.
    const int named = static_cast<int>(std::lround(69 + 12 * std::log2(asked / 440.0))) - 2;
    SCOPED_TRACE(note_name(named) + " t+20");
    const Wave raised = render(note_name(named), "t+20", "0");
    ASSERT_TRUE(raised.ok);
    sing(raised, 440.0 * std::pow(2.0, (named + 2 - 69) / 12.0));
  }
}

TEST_P(NoteRange, ANoteCutOffWhileTheVoiceSingsEndsAtItsBodysLevel) {
  // 1.5 s from 10 ms, with 180 ms of the sample left unused at its end: the
  // voice still sings where the note stops. No stretch of 128 samples in the
  // note's last 1024 stands more than 6 dB above the body's RMS, also when the
  // note is whispered (B100: the breath alone).
  ASSERT_TRUE(render("100", "", "0").ok);
  struct Cut {
    const char* percent;
    const char* flags;
  };
  for (const Cut& cut : {Cut{"200", ""}, Cut{"400", ""}, Cut{"100", "B100"}, Cut{"400", "B100"}}) {
    SCOPED_TRACE(testing::Message() << cut.percent << " % " << cut.flags);
    const std::string out = dir / "cut.wav";
    ASSERT_EQ(run_exec({input, out, cut.percent, "100", cut.flags, "10", "1500", "80", "180", "100", "0", "", ""}), 0);
    const Wave w = read_wav_file(out);
    ASSERT_TRUE(w.ok);
    ASSERT_GT(w.samples.size(), 8192u);
    auto rms = [&](size_t from, size_t to) {
      double sum = 0;
      for (size_t i = from; i < to; ++i) sum += static_cast<double>(w.samples[i]) * w.samples[i];
      return std::sqrt(sum / static_cast<double>(to - from));
    };
    const size_t n = w.samples.size();
    const double body = rms(n / 4, 3 * n / 4);
    ASSERT_GT(body, 0.0);
    for (size_t from = n - 1024; from + 128 <= n; from += 32)
      ASSERT_LE(20.0 * std::log10(rms(from, from + 128) / body), 6.0) << "at " << from << " of " << n;
  }
}

std::string range_name(const testing::TestParamInfo<RangeVoice>& info) { return info.param.id; }

// The clarity at the sample's own pitch is that of the build before the
// level gain per correction was taken out, less 0.3 dB.
INSTANTIATE_TEST_SUITE_P(Voices, NoteRange,
                         testing::Values(RangeVoice{"a", "あ", 0, 21.2}, RangeVoice{"i", "い", 0, 20.9},
                                         RangeVoice{"u", "う", 0, 22.1}, RangeVoice{"e", "え", 0, 20.9},
                                         RangeVoice{"o", "お", 0, 22.0}, RangeVoice{"voice70", "voice70", 70, 15.7},
                                         RangeVoice{"voice82", "voice82", 82, 21.9},
                                         RangeVoice{"voice110", "voice110", 110, 22.5}),
                         range_name);

}  // namespace
