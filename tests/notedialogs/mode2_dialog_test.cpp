/*
 * Exercises pitch and vibrato editing through Mode2Model and two free functions, without a window.
 * A typical test builds notes, opens the model over a range, changes its public state and calls
 * ApplyOk, then reads the options back from the notes' data text. The host supplies the tempo and
 * counts normalizing calls. Lengths are in units, 3.84 to a millisecond at tempo 120, so 1920
 * units last 500 ms.
 */
#include <gtest/gtest.h>

#include "notedialogs/Mode2Dialog.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"

namespace nesk {
namespace {

// The main window's side: tempo 120 everywhere, and a record of NormalizePBW calls.
class FakeHost : public Mode2Host {
 public:
  float tempo = 120;
  int normalized = 0;
  float GetTempo(int32_t) override { return tempo; }
  void NormalizePBW(int32_t&, std::string&, float) override { ++normalized; }
};

// Splits each tuple over the four parallel lists, so one index means the same note in all of them.
NoteSequence Notes(std::initializer_list<std::tuple<std::string, int32_t, int32_t, std::string>> notes) {
  NoteSequence s;
  for (auto& [w, n, l, d] : notes) {
    s.Words.push_back(w);
    s.Notes.push_back(n);
    s.Lengs.push_back(l);
    s.Datas.push_back(d);
  }
  return s;
}

// Some tests change the shared settings, so these are reset before each one. Model and host are
// new for every test, which starts the count of normalizing calls at 0.
class Mode2Test : public ::testing::Test {
 protected:
  void SetUp() override { ResetEditorSettings(); }
  Mode2Model m;
  FakeHost host;
};

TEST_F(Mode2Test, PortamentoIsLimitedToHalfTheNote) {
  struct Case {
    int start, width;
    const char* pbs;
    const char* pbw;
  };
  // The note lasts 500 ms, so a width of 300 is cut to 250 while 80 passes.
  for (Case c : {Case{-40, 80, "-40", "80"}, Case{-40, 300, "-40", "250"}}) {
    // Options in the sixth field are separated by a backslash and the letter n, two characters,
    // not by a line break.
    NoteSequence s = Notes({{"あ", 36, 1920, "\t\t\t\t\tPBY=5 5\\nPBS=-10;5"}});
    m.Open(0, 0, s);
    m.portamento = TriState::Checked;
    m.FieldChanged(Mode2Field::PorStart, std::to_string(c.start));
    m.FieldChanged(Mode2Field::PorWidth, std::to_string(c.width));
    // Typing into a portamento field is enough to leave the presets.
    EXPECT_EQ(m.option, PortamentoOption::Custom);
    m.ApplyOk(0, 0, s, host);
    EXPECT_EQ(GetNoteOption(s.Datas[0], "PBS"), std::string(c.pbs) + ";5");  // later items kept
    EXPECT_EQ(GetNoteOption(s.Datas[0], "PBW"), c.pbw);
    EXPECT_EQ(GetNoteOption(s.Datas[0], "PBY"), "");
  }
}

TEST_F(Mode2Test, SeveralNotesScaleByTheInterval) {
  NoteSequence s = Notes({{"あ", 36, 1920, ""}, {"い", 43, 1920, ""}, {"R", 36, 1920, ""}, {"う", 50, 1920, ""}});
  m.Open(0, 3, s);
  EXPECT_EQ(m.portamento, TriState::Grayed);
  m.portamento = TriState::Checked;
  m.PortamentoPresetClicked(3);  // 中央 - 100ms
  m.ApplyOk(0, 3, s, host);
  // The step from 36 to 43 is seven semitones. A factor of 2^(7/12), about 1.498, takes the width
  // 100 to 149 and the start -50 to -75, both rounded down.
  EXPECT_EQ(GetNoteOption(s.Datas[1], "PBW"), "149");
  EXPECT_EQ(GetNoteOption(s.Datas[1], "PBS"), "-75");
  EXPECT_EQ(GetNoteOption(s.Datas[2], "PBW"), "");    // a rest is skipped
  EXPECT_EQ(GetNoteOption(s.Datas[3], "PBW"), "100");  // after a rest r = 1
}

TEST_F(Mode2Test, StartReachingBackBeyondHalfThePreviousNoteIsShortened) {
  // Previous note 60 ms (230.4 units at 120): h = 30, start -100 -> f = 0.3.
  NoteSequence s = Notes({{"あ", 36, 230, ""}, {"い", 36, 1920, ""}});
  m.Open(0, 1, s);
  m.portamento = TriState::Checked;
  // Both notes have pitch 36, so no interval scaling mixes with the shortening tested here.
  m.FieldChanged(Mode2Field::PorStart, "-100");
  m.FieldChanged(Mode2Field::PorWidth, "100");
  m.ApplyOk(0, 1, s, host);
  // h = 230 * 31.25 / 120 / 2 = 29.947..; start Int(-100 * 0.29947) = -30.
  EXPECT_EQ(GetNoteOption(s.Datas[1], "PBS"), "-30");
  // A width of 0 leaves the notes as they were instead of dividing by it.
  NoteSequence z = Notes({{"あ", 36, 1920, "\t\t\t\t\tPBW=10"}});
  ApplyMode2Portamento(0, 0, 300, 0, z, host);
  EXPECT_EQ(GetNoteOption(z.Datas[0], "PBW"), "10");
}

TEST_F(Mode2Test, AddingPointsFillsWidthsOrSpreadsThemEvenly) {
  NoteSequence s = Notes({{"あ", 36, 1920, "\t\t\t\t\tPBW=80\\nPBS=-40"}});
  // Three points mean two widths. The existing 80 is kept and the missing one is filled with 50.
  SetMode2PortamentoPoints(0, 0, "3", false, s, host);
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBW"), "80 50");
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBY"), "");
  EXPECT_EQ(host.normalized, 1);
  // Already three points: unchanged unless evened out.
  SetMode2PortamentoPoints(0, 0, "3", false, s, host);
  // The count has not moved, so asking for the points already there does not reach the host.
  EXPECT_EQ(host.normalized, 1);
  SetMode2PortamentoPoints(0, 0, "3", true, s, host);
  // The curve starts 40 ms before the note and runs to its end: 540 ms over two widths gives 270
  // each.
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBW"), "270 270");
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBY"), "0");
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBS"), "-40");
}

TEST_F(Mode2Test, PointCountIsReadFromItsFirstTwoCharacters) {
  struct Case {
    const char* text;
    size_t widths;
  };
  // Only "10" is read from "100", giving ten points and nine widths. A count of 1 and text that is
  // no number both end at the minimum of one width.
  for (Case c : {Case{"100", 9}, Case{"1", 1}, Case{"abc", 1}, Case{"4", 3}}) {
    NoteSequence s = Notes({{"あ", 36, 1920, ""}});
    SetMode2PortamentoPoints(0, 0, c.text, true, s, host);
    EXPECT_EQ(SplitText(GetNoteOption(s.Datas[0], "PBW"), " ").size(), c.widths) << c.text;
  }
}

TEST_F(Mode2Test, VibratoSkipsShortNotes) {
  // The two lengths lie on either side of the limit: 239 * 4 = 956 still counts as short, 960 does
  // not. The short note also loses the vibrato it had.
  NoteSequence s = Notes({{"あ", 36, 956, "\t\t\t\t\tVBR=1 2 3 4 5 6 7 8"}, {"い", 36, 960, ""}});
  m.Open(0, 1, s);
  m.vibrato = TriState::Checked;
  m.VibratoPresetChosen(0);
  m.exclude = 1;  // 8分音符未満: 239
  m.ApplyOk(0, 1, s, host);
  EXPECT_EQ(GetNoteOption(s.Datas[0], "VBR"), "");
  EXPECT_EQ(GetNoteOption(s.Datas[1], "VBR"), "65 180 35 20 20 0 0 100");
}

TEST_F(Mode2Test, FieldsAndSlidersStayInStep) {
  NoteSequence s = Notes({{"あ", 36, 1920, ""}});
  m.Open(0, 0, s);
  m.FieldChanged(Mode2Field::VDepth, "500");
  // The slider stops at its end at once, but the typed text waits for the focus to leave, so that
  // the user can finish typing.
  EXPECT_EQ(m.slider[4], 200);
  EXPECT_EQ(m.fieldText[4], "500");
  m.FieldLostFocus(Mode2Field::VDepth);
  EXPECT_EQ(m.fieldText[4], "200");
  m.FieldChanged(Mode2Field::PorWidth, "500");
  // A portamento width may exceed its slider: the slider rests at 320 while the field keeps 500
  // even after losing focus. Only the 16-bit limit cuts the text.
  EXPECT_EQ(m.slider[1], 320);
  m.FieldLostFocus(Mode2Field::PorWidth);
  EXPECT_EQ(m.fieldText[1], "500");
  m.FieldChanged(Mode2Field::PorWidth, "99999999");  // held within 16 bits
  EXPECT_EQ(m.fieldText[1], "32767");
  m.SliderMoved(Mode2Field::VCycle, 100);
  EXPECT_EQ(m.fieldText[3], "100");
  m.VibratoPresetChosen(1);  // 深め
  auto v = m.VbrTexts();
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()),
            (std::vector<std::string>{"65", "210", "55", "20", "20", "0", "0", "200"}));
  EXPECT_EQ(Mode2Model::ClickCycle(TriState::Checked), TriState::Grayed);
  EXPECT_EQ(Mode2Model::ClickCycle(TriState::Grayed), TriState::Unchecked);
}

TEST_F(Mode2Test, OpeningFollowsTheNoteAndTheDefaults) {
  // Defaults mode with the settings' defaults: custom -40 / 80, stored again on OK.
  NoteSequence none;
  // A range of -1 to -1 selects the defaults mode. ApplyOk with the same range then writes to the
  // settings instead of to notes.
  m.Open(-1, -1, none);
  EXPECT_EQ(m.caption, "ピッチコントロールのデフォルト値");
  EXPECT_EQ(m.portamento, TriState::Checked);
  EXPECT_EQ(m.option, PortamentoOption::Custom);
  EXPECT_FALSE(m.noteModeControlsVisible);
  m.ApplyOk(-1, -1, none, host);
  EXPECT_EQ(EditorSettings().Mode2PBS, "-40");
  EXPECT_EQ(EditorSettings().Mode2PBW, "80");
  // A note without PBW opens unchecked on the presets; checking and OK applies -25 / 50.
  NoteSequence s = Notes({{"あ", 36, 1920, "\t\t\t\t\tVBR=1 2 3 4 5 6 7"}});
  m.Open(0, 0, s);
  EXPECT_EQ(m.portamento, TriState::Unchecked);
  EXPECT_EQ(m.option, PortamentoOption::Preset);
  EXPECT_EQ(m.vibrato, TriState::Unchecked);
  m.portamento = TriState::Checked;
  // Grayed means leave as it is, so the seven-item vibrato, which opened as unchecked, survives OK
  // unchanged.
  m.vibrato = TriState::Grayed;
  m.ApplyOk(0, 0, s, host);
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBS"), "-25");
  EXPECT_EQ(GetNoteOption(s.Datas[0], "PBW"), "50");
  EXPECT_EQ(GetNoteOption(s.Datas[0], "VBR"), "1 2 3 4 5 6 7");
  // A stored default start of -50 makes the same note open on "カスタム".
  EditorSettings().Mode2PBS = "-50";
  m.Open(0, 0, Notes({{"あ", 36, 1920, ""}}));
  EXPECT_EQ(m.option, PortamentoOption::Custom);
  EXPECT_EQ(m.fieldText[0], "-50");
  // Three widths open on "点を増やす" with count 4.
  m.Open(0, 0, Notes({{"あ", 36, 1920, "\t\t\t\t\tPBW=30 40 50"}}));
  // A curve has one point more than it has widths, so three widths show a count of 4.
  EXPECT_EQ(m.option, PortamentoOption::PointAdd);
  EXPECT_EQ(m.pointCount, "4");
  // The vibrato default button in one-note mode stores exclusion 0.
  EditorSettings().Mode2VBRExclude = 956;
  m.UpdateVibratoDefault();
  EXPECT_EQ(EditorSettings().Mode2VBRExclude, 0);
}

TEST_F(Mode2Test, GrayedBoxesLeaveSeveralNotesAsTheyWere) {
  NoteSequence s = Notes({{"あ", 36, 1920, "\t\t\t\t\tPBW=10\\nVBR=1 2 3 4 5 6 7 8"}, {"い", 38, 1920, ""}});
  NoteSequence before = s;
  m.Open(0, 1, s);
  // With several notes both boxes open grayed, and OK straight away must not alter even the note
  // that has options.
  m.ApplyOk(0, 1, s, host);
  EXPECT_EQ(s.Datas, before.Datas);
  // Unchecked removes the keys.
  m.portamento = TriState::Unchecked;
  m.vibrato = TriState::Unchecked;
  m.ApplyOk(0, 1, s, host);
  // Removing both options empties the sixth field, but its five tabs stay, so the other fields
  // keep their places.
  EXPECT_EQ(s.Datas[0], "\t\t\t\t\t");
}

}  // namespace
}  // namespace nesk
