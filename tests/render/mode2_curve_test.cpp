// The mode-2 curves of many generated songs, ordinary and hostile, against
// the digests of the texts they gave when they were last accepted
// (tests/data/song/mode2_curves.txt): any change to a single character of a
// curve shows here. With NESK_WRITE_GOLDEN set the file is written instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render/NoteRender.h"
#include "services/EditorSettings.h"
#include "songdata/Mode2Pitch.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "test_golden.h"

namespace nesk {
namespace {

// A fixed pseudo-random sequence, the same on every machine.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  template <size_t N>
  const char* Pick(const char* const (&v)[N]) {
    return v[Next() % N];
  }
};

constexpr const char* kPbs[] = {"",  "", "-40", "-60;5", "-40;-20", "80;-20", "0", "-500", "1e999", "nan",
                                "-2.55;-2.55", "x", "-40;", "5;x", "-99999999", "-30.5;1.25"};
constexpr const char* kPbw[] = {"",    "",          "80",        "50 40",     "40 40 40 40", "120", "0",
                                "1 1 1 1 1 1 1 1", "-5 10", "3e38 3e38", "2.5 7.5",     "x y", "30 0 30"};
constexpr const char* kPby[] = {"", "20", "5 -5 5", "0 0", "-12.5", "x", "-0 3.33 -7"};
constexpr const char* kPbm[] = {"", "s", " s r j", "r", "j j", "s r", "x s"};
constexpr const char* kVbr[] = {"",
                                "",
                                "65 180 35 20 20 0 0 100",
                                "70 150 40 20 20 0 0 100",
                                "65 180 35 20 20 0 0 0",
                                "100 0 10 100 100 50 -20 150",
                                "30 100 5 0 0",
                                "65 180 35 20 20 0",
                                "10 50 80 50 50 25 10 -150",
                                "1e999 nan 5 5 5 5 5 5",
                                "100 20 50 0 0 0 0 0",
                                "80 7.5 12.25 33 0 12.5 -3 1"};
constexpr const char* kStp[] = {"", "", "", "0", "15", "-10", "200.5"};
constexpr const char* kTempo[] = {"", "", "", "", "", "90", "200", "0", "-120", "60.5", "1e30", "300"};
constexpr const char* kTiming[] = {"20:10", "", "60:20", "300:100", "50:80", "20:10:150", "x:y", "0:0", "45.5:12.25"};
constexpr const char* kWords[] = {"a", "a", "a", "a", "R", "か"};
constexpr int32_t kLengths[] = {480, 960, 1440, 1920, 480, 960, 0, -480, 1, 15, 9600, 200000};

NoteSequence MakeSong(Rng& r, int32_t count) {
  NoteSequence s;
  for (int32_t i = 0; i < count; ++i) {
    s.Words.push_back(r.Pick(kWords));
    s.Notes.push_back(static_cast<int32_t>(r.Next() % 84));
    s.Lengs.push_back(kLengths[r.Next() % std::size(kLengths)]);
    std::string data = std::string(r.Pick(kTiming)) + "\t100\t0\t\t\t";
    SetNoteOption(data, "PBS", r.Pick(kPbs));
    SetNoteOption(data, "PBW", r.Pick(kPbw));
    SetNoteOption(data, "PBY", r.Pick(kPby));
    SetNoteOption(data, "PBM", r.Pick(kPbm));
    SetNoteOption(data, "VBR", r.Pick(kVbr));
    SetNoteOption(data, "stp", r.Pick(kStp));
    SetNoteOption(data, "tempo", r.Pick(kTempo));
    s.Datas.push_back(data);
  }
  return s;
}

uint64_t Digest(const std::vector<std::string>& texts) {
  uint64_t h = 1469598103934665603ull;
  for (const std::string& t : texts) {
    for (unsigned char c : t) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0x1f) * 1099511628211ull;
  }
  return h;
}

std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Pitch texts a hand or another program may have left: odd items stay as
// they are unless the vibrato changes them.
constexpr const char* kOddPitches[] = {"", "5Q120 abc  -3 1e20 7.25 -0", "Q90", "1 2 3", "-25.5Q60  x"};

// Every case's digest by name.
std::map<std::string, std::string> Compute() {
  std::map<std::string, std::string> out;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    Rng r{seed * 0x9E3779B97F4A7C15ull};
    const NoteSequence start = MakeSong(r, 4 + static_cast<int32_t>(seed % 9));
    const std::string name = "song" + std::to_string(seed);
    const float project = seed % 3 == 0 ? 90.0f : 120.0f;

    // Note by note, each finding its tempos.
    NoteSequence a = start;
    for (int32_t i = 0; i < a.NoteCount(); ++i) CalcMode2Pitch(i, a, project);
    out[name + " note-by-note"] = Hex(Digest(a.Datas));

    // The public pieces on odd texts, one note at a time.
    NoteSequence b = start;
    for (int32_t i = 0; i < b.NoteCount(); ++i) {
      const size_t n = static_cast<size_t>(i);
      SetNoteOption(b.Datas[n], "pitches", kOddPitches[(seed + n) % std::size(kOddPitches)]);
      ApplyVibratoPitches(120, i, b, VibratoMode::ThisOnly);
      ApplyVibratoPitches(90, i, b, VibratoMode::NextOnly, 150);
      CalcPortamentoPitches(project, 120, 90, i, b);
    }
    out[name + " pieces"] = Hex(Digest(b.Datas));
  }
  return out;
}

// A walk that carries the tempos from note to note, going back once, gives
// what each note finding its tempos from the song's start gives.
TEST(Mode2Curves, AWalkGivesWhatEachNoteAloneGives) {
  ResetEditorSettings();
  ClearVoiceData();
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    Rng r{seed * 0x9E3779B97F4A7C15ull};
    const NoteSequence start = MakeSong(r, 6 + static_cast<int32_t>(seed % 5));
    const int32_t n = start.NoteCount();
    NoteSequence alone = start;
    NoteSequence walked = start;
    Mode2Walk walk(120);
    for (int32_t i : {0, 1, 2, 3, 1, 2, 3, 4, 5}) {
      CalcMode2Pitch(i, alone, 120);
      walk.Calc(i, walked);
    }
    for (int32_t i = 5; i < n; ++i) {
      CalcMode2Pitch(i, alone, 120);
      walk.Calc(i, walked);
    }
    EXPECT_EQ(walked.Datas, alone.Datas) << seed;
  }
}

std::string GoldenPath() { return std::string(NESK_TEST_DATA) + "/song/mode2_curves.txt"; }

TEST(Mode2Curves, EveryTextAsAccepted) {
  ResetEditorSettings();
  ClearVoiceData();
  const std::map<std::string, std::string> got = Compute();
  testing_golden::ExpectAsAccepted(got, GoldenPath());
}

}  // namespace
}  // namespace nesk
