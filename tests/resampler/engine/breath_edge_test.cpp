// Whispered notes (flag B from 85 to 100: little or no voice, the breath
// alone) at the edges of their sample. The breath is the source minus itself
// one period later, read up to a grain length either side of the note's
// position; where those reads reach the digital silence around the sound or
// the ends of the data, the note must still start and end like its body:
// - the default bank's vowels at their oto values (their offset of 10 ms lies
//   in the 21 ms of silence the files start with), at the sample's pitch and
//   an octave either side;
// - voices cut while they still sound (low70.wav, low82.wav in tests/data/
//   resampler: Klatt vowels at 70 and 82 Hz), used to their last sample;
// and notes whose reads all stay inside the sound are what they were.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "band_level.h"
#include "note_util.h"
#include "stretch_level.h"
#include "test_golden.h"

using namespace note_test;
namespace st = stretch_test;

namespace {

constexpr size_t kEdge = 2205;  // 50 ms

// How far the loudest sample of the note's first and last 50 ms stands over
// the loudest of the rest (dB). The output is normalised to its peak, so
// this is how much quieter the edges make the body.
double edge_peak_over_rest(const std::vector<int16_t>& x) {
  int edges = 1, rest = 1;
  for (size_t i = 0; i < x.size(); ++i) {
    const int v = std::abs(static_cast<int>(x[i]));
    int& peak = (i < kEdge || i + kEdge >= x.size()) ? edges : rest;
    peak = std::max(peak, v);
  }
  return 20.0 * std::log10(static_cast<double>(edges) / rest);
}

class BreathEdge : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(library().exec, nullptr) << "resamplerlib.so not built"; }

  // Copies a file into the test's folder under `name`.
  std::string take(const fs::path& from, const std::string& name) {
    const std::string to = dir_ / name;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }

  // The note `args` (input, output, then the other eleven texts) as a wave.
  Wave render(std::vector<std::string> args) {
    EXPECT_EQ(run_exec(args), 0);
    return read_wav_file(args[1]);
  }

  TempDir dir_;
};

// The default bank's oto.ini line of a sample (its file name in CP932):
// offset, consonant and cutoff in ms as texts; empty when there is none.
std::vector<std::string> oto_values(const fs::path& bank, const std::string& cp932_name) {
  std::ifstream in(bank / "oto.ini", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, cp932_name.size() + 1, cp932_name + "=") != 0) continue;
    std::vector<std::string> fields;
    std::stringstream ss(line.substr(line.find('=') + 1));
    for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
    if (fields.size() >= 4) return {fields[1], fields[2], fields[3]};
  }
  return {};
}

constexpr const char* kBreaths[] = {"B85", "B90", "B95", "B99", "B100"};

// Where a note's body begins: 50 ms after its consonant part (`consonant`, ms).
size_t body_from(const std::string& consonant) {
  return static_cast<size_t>((std::stod(consonant) + 50.0) * 44.1);
}

TEST_F(BreathEdge, ABankVowelWhisperedFromItsOtoOffsetStartsLikeItsBody) {
  // Each vowel at its oto values against the same note from 50 ms, whose
  // reads stay inside the sound. The first and last 50 ms stand no more than
  // 3 dB over the body's loud stretches (its 99th percentile); only where the
  // note from 50 ms starts higher than that on its own (its consonant part
  // plays the vowel's onset, whose breath pulses stand over the stretched
  // body's) may the start reach that note's start. Neither edge sets the
  // level the note is normalised to.
  // The body's level is compared before normalisation (flag P0): normalised,
  // a whisper's level follows its single loudest sample, and the note from
  // 50 ms has its own, 3-6 dB over its body, where its consonant part ends on
  // the vowel's onset; notes whose reads all stay inside differ by as much.
  const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
  struct Vowel {
    const char* name;
    const char* cp932;
  };
  const Vowel vowels[] = {{"あ", "\x82\xa0.wav"}, {"い", "\x82\xa2.wav"}, {"う", "\x82\xa4.wav"},
                          {"え", "\x82\xa6.wav"}, {"お", "\x82\xa8.wav"}};
  for (const Vowel& vowel : vowels) {
    if (!fs::exists(bank / (std::string(vowel.name) + ".wav"))) GTEST_SKIP() << "the voice bank is not built";
    const std::vector<std::string> oto = oto_values(bank, vowel.cp932);
    ASSERT_EQ(oto.size(), 3u) << vowel.name;
    const std::string input = take(bank / (std::string(vowel.name) + ".wav"), "vowel.wav");
    fs::remove(dir_ / "vowel_wav.frq");
    const size_t body = body_from(oto[1]);
    for (const char* percent : {"50", "100", "200"}) {
      for (const char* breath : kBreaths) {
        SCOPED_TRACE(testing::Message() << vowel.name << " " << percent << " % " << breath);
        auto note = [&](const std::string& flags, const std::string& offset) {
          return render({input, dir_ / "note.wav", percent, "100", flags, offset, "1500", oto[1], oto[2], "100", "0"});
        };
        const Wave at_oto = note(breath, oto[0]), inside = note(breath, "50");
        const Wave raw_at_oto = note(std::string(breath) + "P0", oto[0]), raw_inside = note(std::string(breath) + "P0", "50");
        ASSERT_TRUE(at_oto.ok && inside.ok && raw_at_oto.ok && raw_inside.ok);
        const st::Edges e = st::edges_of(at_oto.samples, body), ref = st::edges_of(inside.samples, body);
        EXPECT_LE(e.start, std::max(3.0, ref.start)) << "start over the body (dB); from 50 ms " << ref.start;
        EXPECT_LE(e.end, 3.0) << "end over the body (dB)";
        EXPECT_LE(edge_peak_over_rest(at_oto.samples), 1.5) << "the edges' peak over the rest's (dB)";
        EXPECT_NEAR(st::edges_of(raw_at_oto.samples, body).body, st::edges_of(raw_inside.samples, body).body, 1.0)
            << "the body's level before normalisation (dB)";
      }
    }
  }
}

TEST_F(BreathEdge, AVoiceCutWhileItSoundsWhisperedToItsLastSampleEndsLikeItsBody) {
  // The whole file from its first sample to its last: no 128-sample stretch of
  // the first or last 50 ms stands more than 3 dB over the body's 99th
  // percentile, and neither edge sets the level the note is normalised to.
  // The voice cut 50 ms earlier, used to its last sample, has its body within
  // 1 dB of the same part used from the whole file, with data after it.
  for (const char* voice : {"low70", "low82"}) {
    const fs::path fixture = fs::path(NESK_TEST_DATA) / "resampler" / (std::string(voice) + ".wav");
    const std::string input = take(fixture, "voice.wav");
    fs::remove(dir_ / "voice_wav.frq");
    Wave cut = read_wav_file(fixture);
    ASSERT_TRUE(cut.ok && cut.samples.size() > 4 * kEdge);
    cut.samples.erase(cut.samples.end() - kEdge, cut.samples.end());
    write_wav_file(dir_ / "cut.wav", cut.samples, 44100);
    fs::remove(dir_ / "cut_wav.frq");
    for (const char* pitch : {"E1", "E2", "E3"}) {
      for (const char* breath : kBreaths) {
        SCOPED_TRACE(testing::Message() << voice << " " << pitch << " " << breath);
        auto note = [&](const std::string& from, const char* offset, const char* cutoff) {
          return render({from, dir_ / "note.wav", pitch, "100", breath, offset, "1500", "0", cutoff, "100", "0"});
        };
        const Wave w = note(input, "0", "0"), part = note(dir_ / "cut.wav", "0", "0"), ref = note(input, "0", "50");
        ASSERT_TRUE(w.ok && part.ok && ref.ok);
        const st::Edges e = st::edges_of(w.samples, kEdge);
        EXPECT_LE(e.start, 3.0) << "start over the body (dB)";
        EXPECT_LE(e.end, 3.0) << "end over the body (dB)";
        EXPECT_LE(edge_peak_over_rest(w.samples), 1.5) << "the edges' peak over the rest's (dB)";
        EXPECT_NEAR(st::edges_of(part.samples, kEdge).body, st::edges_of(ref.samples, kEdge).body, 1.0)
            << "the body's level against the part used with data after it (dB)";
      }
    }
  }
}

// A whispered note across what a singer varies: its length from half to
// three times what the sample gives (so the note moves through the sample
// at speeds from 2 down to a third), the consonant velocity, the pitch and
// the breath. Where the breath is taken at a mirrored place, its grains must
// still read the source forward at their own speed: read at the speed the
// place moves back, the breath of a stretched note is transposed down, or
// stands still, and its edge thumps or falls silent. Each note's first 50 ms
// from where the sound begins in it, and its last 50 ms where it ends with
// the sound, stand in every band within -12...+8 dB of the body (20-80 % of
// the note), or within 6 dB below and 3 dB above a reference note that goes
// further (a breath at a vowel's onset falls further under its voice than
// over it): the same note's voice (B0), which has its own onset (a bank
// vowel's rises from silence, a cut voice's starts with a step), and at the
// end of a test voice, cut 50 ms early and used whole, the same part of the
// uncut voice, whose reads stay inside the sound. The breath of these voices
// is what their period leaves of the voice, pulses whose level over 50 ms
// scatters by about 1 dB with the grains' phases: the bounds allow that. The
// end of a note cut inside the sound (half the length) is no edge of it and
// is not measured.
struct TableVoice {
  const char* name;
  const char* cp932;  // the bank's oto.ini name; empty for a test voice
};
constexpr TableVoice kTableVoices[] = {{"あ", "\x82\xa0.wav"}, {"い", "\x82\xa2.wav"}, {"う", "\x82\xa4.wav"},
                                       {"え", "\x82\xa6.wav"}, {"お", "\x82\xa8.wav"}, {"low70", ""},
                                       {"low82", ""}};

class BreathEdgeTable : public BreathEdge, public testing::WithParamInterface<size_t> {};

// The note's band levels edge minus body: the 50 ms from `start` and the
// last 50 ms before its trailing digital silence.
struct EdgeBands {
  band_test::Bands start{}, end{};
};

EdgeBands edge_bands(std::vector<int16_t> x, size_t start) {
  while (!x.empty() && x.back() == 0) x.pop_back();
  EdgeBands e;
  if (x.size() < 4 * kEdge) return e;
  const band_test::Bands body = band_test::band_levels(x, x.size() / 5, x.size() * 4 / 5);
  const band_test::Bands first = band_test::band_levels(x, start, start + kEdge);
  const band_test::Bands last = band_test::band_levels(x, x.size() - kEdge, x.size());
  for (int b = 0; b < band_test::kBands; ++b) {
    e.start[b] = first[b] - body[b];
    e.end[b] = last[b] - body[b];
  }
  return e;
}

// An edge's band levels against the body within -12...+8 dB, or within 6 dB
// below and 3 dB above where the references go beyond that, with 1 dB for
// the scatter.
void expect_edge_like_body(const band_test::Bands& edge, const std::vector<band_test::Bands>& references,
                           const char* which) {
  constexpr double kScatter = 1.0;
  for (int b = 0; b < band_test::kBands; ++b) {
    SCOPED_TRACE(testing::Message() << which << ", band from " << band_test::kBandEdges[b] << " Hz");
    double low = -12.0, high = 8.0;
    for (const band_test::Bands& r : references) {
      low = std::min(low, r[b] - 6.0);
      high = std::max(high, r[b] + 3.0);
    }
    EXPECT_GE(edge[b], low - kScatter) << "under the body (dB)";
    EXPECT_LE(edge[b], high + kScatter) << "over the body (dB)";
  }
}

TEST_P(BreathEdgeTable, AWhisperedNoteStartsAndEndsLikeItsBodyAtEveryLengthSpeedAndPitch) {
  const TableVoice& voice = kTableVoices[GetParam()];
  const bool bank = voice.cp932[0] != '\0';
  const fs::path from = bank ? fs::path(NESK_BIN_DIR) / "voice" / "mevo" / (std::string(voice.name) + ".wav")
                             : fs::path(NESK_TEST_DATA) / "resampler" / (std::string(voice.name) + ".wav");
  if (!fs::exists(from)) GTEST_SKIP() << "the voice bank is not built";
  // A bank vowel at its oto values (its offset lies in the silence before the
  // sound); a test voice cut 50 ms early, from its first sample to its last,
  // with a consonant part of 100 ms so that the velocity sets its speed, and
  // the uncut voice to 50 ms before its end.
  std::vector<std::string> oto = {"0", "100", "0"}, reference_oto = {"0", "100", "50"};
  if (bank) oto = oto_values(fs::path(NESK_BIN_DIR) / "voice" / "mevo", voice.cp932);
  ASSERT_EQ(oto.size(), 3u);
  const std::string whole = take(from, "whole.wav");
  fs::remove(dir_ / "whole_wav.frq");
  Wave source = read_wav_file(whole);
  ASSERT_TRUE(source.ok && source.samples.size() > 4 * kEdge);
  std::string input = whole;
  if (!bank) {
    source.samples.erase(source.samples.end() - kEdge, source.samples.end());
    input = dir_ / "cut.wav";
    write_wav_file(input, source.samples, 44100);
    fs::remove(dir_ / "cut_wav.frq");
  }
  size_t sounding = 0;
  while (sounding < source.samples.size() && source.samples[sounding] == 0) ++sounding;
  const double offset = std::stod(oto[0]), cutoff = std::stod(oto[2]);
  const double gives = static_cast<double>(source.samples.size()) / 44.1 - offset - cutoff;  // ms
  const auto first_read = static_cast<double>(static_cast<int64_t>(44.1 * offset + 1.0));

  // Every length with every velocity; the pitch, which sets the breath's
  // level and the filter but not where or how fast the grains read, takes
  // its three values in turn, so that each meets every length and every
  // velocity.
  constexpr double kTimes[] = {0.5, 1.0, 2.0, 3.0};
  constexpr int kVelocities[] = {0, 50, 100, 200};
  constexpr const char* kPitches[] = {"50", "100", "200"};
  for (size_t t = 0; t < std::size(kTimes); ++t) {
    const double times = kTimes[t];
    const std::string length = std::to_string(static_cast<int>(std::lround(gives * times)));
    for (size_t v = 0; v < std::size(kVelocities); ++v) {
      const int velocity = kVelocities[v];
      // Where the sound begins in the note: the consonant part plays at
      // 2^(velocity / 100 - 1) times the sample's speed.
      const double speed = std::pow(2.0, velocity / 100.0 - 1.0);
      const auto start = static_cast<size_t>(std::max(0.0, (static_cast<double>(sounding) - first_read) / speed));
      const char* pitch = kPitches[(t + v) % std::size(kPitches)];
      auto note = [&](const std::string& in, const std::vector<std::string>& at, const std::string& flags) {
        const Wave w = render({in, dir_ / "note.wav", pitch, std::to_string(velocity), flags, at[0], length, at[1],
                               at[2], "100", "0"});
        EXPECT_TRUE(w.ok);
        return w;
      };
      const EdgeBands voiced = edge_bands(note(input, oto, "B0").samples, start);
      for (const char* breath : {"B85", "B100"}) {
        SCOPED_TRACE(testing::Message() << voice.name << " length " << length << " ms, velocity " << velocity
                                        << ", " << pitch << " %, " << breath);
        const EdgeBands e = edge_bands(note(input, oto, breath).samples, start);
        expect_edge_like_body(e.start, {voiced.start}, "start");
        if (times < 1.0) continue;
        std::vector<band_test::Bands> end_references = {voiced.end};
        if (!bank) end_references.push_back(edge_bands(note(whole, reference_oto, breath).samples, 0).end);
        expect_edge_like_body(e.end, end_references, "end");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, BreathEdgeTable, testing::Range<size_t>(0, std::size(kTableVoices)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           const std::string name = kTableVoices[info.param].name;
                           return name.rfind("low", 0) == 0 ? name : "bank" + std::to_string(info.param);
                         });

// The level (dB) of samples [from, to) of x.
double level_of(const std::vector<int16_t>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(std::max(sum / static_cast<double>(std::max<size_t>(to - from, 1)), 1e-9));
}

TEST_F(BreathEdge, TheBreathOfAVoiceInDigitalSilenceKeepsToTheSound) {
  // The two voices with 50 ms of digital silence before and after, whispered
  // (flag B100, without the formant filter, so the output is the breath as
  // the loop makes it) from 10 ms, in the silence, to the file's end, at the
  // sample's speed and slowed. Before the sound the note is silent; the
  // breath falls over the sound's last samples, so the last 64 lie well
  // under the 50 ms before them, as the voice's own do not (it stops with a
  // step); and the silence after the sound is no part of it: reads that
  // reach into it leave nothing of the voice in the breath, and the last
  // 50 ms stand in every band within -12...+8 dB of the body.
  for (const char* voice : {"low70", "low82"}) {
    Wave padded = read_wav_file(fs::path(NESK_TEST_DATA) / "resampler" / (std::string(voice) + ".wav"));
    ASSERT_TRUE(padded.ok);
    padded.samples.insert(padded.samples.begin(), kEdge, 0);
    padded.samples.insert(padded.samples.end(), kEdge, 0);
    write_wav_file(dir_ / "padded.wav", padded.samples, 44100);
    fs::remove(dir_ / "padded_wav.frq");
    for (const char* length : {"990", "2000"}) {
      SCOPED_TRACE(testing::Message() << voice << ", " << length << " ms");
      // The consonant part of 100 ms plays at the sample's speed, so the
      // sound begins where the offset's first read (sample 442) reaches it.
      const Wave w = render({dir_ / "padded.wav", dir_ / "note.wav", "100", "100", "B100N", "10", length, "100", "0",
                             "100", "0"});
      ASSERT_TRUE(w.ok);
      std::vector<int16_t> x = w.samples;
      while (!x.empty() && x.back() == 0) x.pop_back();
      const size_t begins = kEdge - 442;
      ASSERT_GT(x.size(), begins + 4 * kEdge);
      EXPECT_EQ(level_of(x, 0, begins), -90.0) << "before the sound";
      EXPECT_LT(level_of(x, x.size() - 64, x.size()), level_of(x, x.size() - 64 - kEdge, x.size() - 64) - 10.0)
          << "the breath's last 64 samples against the 50 ms before them (dB)";
      const EdgeBands e = edge_bands(x, begins);
      expect_edge_like_body(e.end, {}, "end");
    }
  }
}

// FNV-1a, 64 bits, as hex.
std::string digest(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string golden_path() { return std::string(NESK_TEST_DATA) + "/resampler/inside_notes.txt"; }

TEST_F(BreathEdge, NotesWhoseReadsStayInsideTheSoundAreAsAccepted) {
  // Notes from 50 ms on to 50 ms before the end of the two voices, and of
  // low82 with 50 ms of silence on either side, in many flags, pitches and
  // speeds, against the digests of the outputs they gave when they were
  // accepted (tests/data/resampler/inside_notes.txt). With NESK_WRITE_GOLDEN
  // set the file is written instead.
  const fs::path data = fs::path(NESK_TEST_DATA) / "resampler";
  take(data / "low70.wav", "low70.wav");
  take(data / "low82.wav", "low82.wav");
  Wave low82 = read_wav_file(data / "low82.wav");
  ASSERT_TRUE(low82.ok);
  low82.samples.insert(low82.samples.begin(), kEdge, 0);
  low82.samples.insert(low82.samples.end(), kEdge, 0);
  write_wav_file(dir_ / "padded.wav", low82.samples, 44100);
  struct Source {
    const char* name;
    const char* offset;
    const char* cutoff;
  };
  std::map<std::string, std::string> got;
  for (const Source& s : {Source{"low70", "50", "50"}, Source{"low82", "120", "200"}, Source{"padded", "100", "100"}}) {
    for (const char* pitch : {"E1", "A2", "E3", "A4"}) {
      for (const char* flags : {"", "B0", "B50", "B85", "B100", "N", "g+10", "t+20", "B50g-5Y50"}) {
        for (const char* velocity : {"100", "150"}) {
          const std::string name = std::string(s.name) + " " + pitch + " " + flags + " v" + velocity;
          ASSERT_EQ(run_exec({dir_ / (std::string(s.name) + ".wav"), dir_ / "note.wav", pitch, velocity, flags,
                              s.offset, "700", "60", s.cutoff, "100", "0"}),
                    0)
              << name;
          got[name] = digest(slurp(dir_ / "note.wav"));
        }
      }
    }
  }
  nesk::testing_golden::ExpectAsAccepted(got, golden_path());
}

}  // namespace
