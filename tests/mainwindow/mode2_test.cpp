// Mode2 commands of the main window: the portamento kept inside its note,
// the point popup's commands, the render button and the pitch command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mainwindow/Commands.h"
#include "mainwindow/Mode2Commands.h"
#include "pianoroll/RollCurves.h"
#include "services/CurveCode.h"
#include "render/NoteRender.h"
#include "services/Messages.h"
#include "songdata/Mode2Pitch.h"
#include "model_fixture.h"
#include "platform/numfmt.h"
#include "songdata/Mode2Points.h"
#include "songdata/NoteData.h"
#include "songdata/PrefixMap.h"

namespace nesk::test {
namespace {

std::string Options(const std::string& opts) { return "\t\t\t\t\t" + opts; }

struct NormalizeCase {
  const char* name;
  int32_t leng;
  float tempo;
  std::string options;  // field 5 before
  std::string pbs, pbw, pby;
};

TEST(NormalizePBWTest, ScalesACurveThatRunsPastTheNoteEnd) {
  const NormalizeCase cases[] = {
      // 480 units at 120 = 125 ms; the curve ends at -40 + 80 + 120 = 160.
      {"example", 480, 120, "PBS=-40\\nPBW=80 120", "-32", "63 94", "0 0"},
      {"keeps the second PBS item", 480, 120, "PBS=-40;5\\nPBW=80 120\\nPBY=10 20", "-32;5", "63 94", "10 20"},
      // Ends at 250: halved, the points -20 and -19 both fall on -10 and merge.
      {"points on one millisecond merge", 480, 120, "PBS=-40\\nPBW=20 1 269\\nPBY=10 30 -5", "-20", "10 135",
       "20 -5"},
      {"PBY cut to the widths", 480, 120, "PBS=0\\nPBW=250\\nPBY=7 8 9", "0", "125", "7"},
      {"empty PBW", 240, 120, "PBS=100", "62", "0", "0"},
  };
  for (const NormalizeCase& c : cases) {
    std::string data = Options(c.options);
    int32_t leng = c.leng;
    NormalizePBW(leng, data, c.tempo);
    EXPECT_EQ(GetNoteOption(data, "PBS"), c.pbs) << c.name;
    EXPECT_EQ(GetNoteOption(data, "PBW"), c.pbw) << c.name;
    EXPECT_EQ(GetNoteOption(data, "PBY"), c.pby) << c.name;
    EXPECT_EQ(leng, c.leng) << c.name;
  }
}

TEST(NormalizePBWTest, LeavesTheNoteAsItWas) {
  const struct {
    const char* name;
    int32_t leng;
    float tempo;
    std::string options;
  } cases[] = {
      {"fits", 480, 120, "PBS=-40\\nPBW=80 85\\nPBM=s"},
      {"ends exactly at the note end", 480, 120, "PBS=-40\\nPBW=165"},
      {"no PBS", 480, 120, "PBW=800 900\\nPBY=5"},
      {"length 0", 0, 120, "PBS=-40\\nPBW=80 120"},
      {"negative length", -480, 120, "PBS=-40\\nPBW=80 120"},
      {"tempo 0", 480, 0, "PBS=-40\\nPBW=80 120"},
      {"negative tempo", 480, -120, "PBS=-40\\nPBW=80 120"},
      {"a sum beyond float", 480, 120, "PBS=0\\nPBW=3e38 3e38"},
  };
  for (const auto& c : cases) {
    const std::string before = Options(c.options);
    std::string data = before;
    int32_t leng = c.leng;
    NormalizePBW(leng, data, c.tempo);
    EXPECT_EQ(data, before) << c.name;
  }
}

TEST(NormalizePBWTest, HostileTextsEndInsideTheNote) {
  for (const char* opts : {"PBS=1e999\\nPBW=1e999 -1e999", "PBS=-99999999\\nPBW=99999999 x 5",
                           "PBS=x;y;z\\nPBW=  \\nPBY=nan", "PBS=0\\nPBW=-50 400 -60 40000"}) {
    std::string data = Options(opts);
    int32_t leng = 480;
    NormalizePBW(leng, data, 120);
    float end = static_cast<float>(Val(SplitText(GetNoteOption(data, "PBS"), ";")[0]));
    for (const std::string& w : SplitText(GetNoteOption(data, "PBW"), " ")) end += static_cast<float>(Val(w));
    EXPECT_LE(end, 125.f) << opts;
  }
}

class Mode2CommandsTest : public ModelTest {
 protected:
  void SetSong(const std::vector<std::string>& datas, const std::vector<int32_t>& lengs = {}) {
    NoteSequence& s = M().Song();
    s = NoteSequence{};
    for (size_t i = 0; i < datas.size(); ++i) {
      s.Notes.push_back(60);
      s.Lengs.push_back(i < lengs.size() ? lengs[i] : 480);
      s.Words.push_back("a");
      s.Datas.push_back(datas[i]);
    }
  }
  void Select(int32_t a, int32_t b) {
    M().Song().SelStart = a;
    M().Song().SelEnd = b;
  }
  void SetMode2(bool on) { M().Commands().SetChecked("chkAutoPitchMode2", on); }
  std::string& Data(size_t i) { return M().Song().Datas[i]; }
  const UndoHistory& H() { return M().Editor().History(); }
  std::string LastCaption() { return H().UndoCount > 0 ? H().UndoCaptions[static_cast<size_t>(H().UndoCount - 1)] : ""; }
  // Undoing the last step gives back the song as it was.
  void ExpectUndoRestores(const std::vector<std::string>& before) {
    M().Editor().UndoLast();
    EXPECT_EQ(M().Song().Datas, before);
  }
};

TEST_F(Mode2CommandsTest, TheDialogCallsTheMainWindowsTempoAndNormalizer) {
  SetSong({Options(""), Options("tempo=90")});
  M().Project().Tempo = 150;
  Mode2DialogArgs args = Mode2DialogFor(M(), 0, 1);
  ASSERT_TRUE(args.GetTempo && args.NormalizePBW);
  EXPECT_EQ(args.GetTempo(0), 150);
  EXPECT_EQ(args.GetTempo(1), 90);
  std::string data = Options("PBS=-40\\nPBW=80 120");
  int32_t leng = 480;
  args.NormalizePBW(leng, data, 120);
  EXPECT_EQ(GetNoteOption(data, "PBW"), "63 94");
}

TEST_F(Mode2CommandsTest, AddAndRemovePortamentoPoints) {
  const std::string fiftyOne = [] {
    std::string w = "1";
    for (int i = 1; i < 51; ++i) w += " 1";
    return w;
  }();
  const struct {
    const char* command;
    std::string options;           // field 5 before
    std::string pbw, pby;          // after; nothing recorded when the field is unchanged
    const char* caption;
  } cases[] = {
      {"mnPBPAdd", "PBS=-40", "30", "", "ポルタメント点を増やす"},
      {"mnPBPAdd", "PBW=80\\nPBY=5\\nPBM=s", "80 30", "5", "ポルタメント点を増やす"},
      {"mnPBPAdd", "PBW=" + fiftyOne, fiftyOne, "", nullptr},
      {"mnPBPDec", "PBW=30 40 50\\nPBY=10 20", "30 40", "10 ", "ポルタメント点を減らす"},
      {"mnPBPDec", "PBW=30 40\\nPBY=10 20 30", "30", "", "ポルタメント点を減らす"},
      {"mnPBPDec", "PBW=30\\nPBY=10", "30", "10", nullptr},
      {"mnPBPDec", "", "", "", nullptr},
  };
  for (const auto& c : cases) {
    SetSong({"", Options(c.options)});
    M().Editor().ClearUndoSteps();
    Select(1, 1);
    const std::vector<std::string> before = M().Song().Datas;
    ASSERT_TRUE(M().Trigger(c.command));
    EXPECT_EQ(GetNoteOption(Data(1), "PBW"), c.pbw) << c.command << " " << c.options;
    EXPECT_EQ(GetNoteOption(Data(1), "PBY"), c.pby) << c.command << " " << c.options;
    EXPECT_EQ(GetNoteOption(Data(1), "PBM"), GetNoteOption(before[1], "PBM")) << c.options;
    if (c.caption) {
      EXPECT_EQ(H().UndoCount, 1) << c.options;
      EXPECT_EQ(LastCaption(), GetMessageText(c.caption));
      ExpectUndoRestores(before);
    } else {
      EXPECT_EQ(H().UndoCount, 0) << c.options;
      EXPECT_EQ(M().Song().Datas, before);
    }
  }
}

TEST_F(Mode2CommandsTest, PopupCommandsNeedANoteInTheSong) {
  for (const char* command : {"mnPBPAdd", "mnPBPDec", "mnVBRDel", "mnCurve1"}) {
    SetSong({Options("PBW=30 40\\nVBR=65 180 35 20 20 0 0 100")});
    M().Gestures().State().HotPitchPoint = 1;
    for (int32_t sel : {-1, 1, 5}) {
      Select(sel, sel);
      const std::vector<std::string> before = M().Song().Datas;
      ASSERT_TRUE(M().Trigger(command));
      EXPECT_EQ(M().Song().Datas, before) << command << " " << sel;
      EXPECT_EQ(H().UndoCount, 0) << command;
    }
  }
}

TEST_F(Mode2CommandsTest, RemovingTheVibratoIsOneStep) {
  SetSong({Options("VBR=65 180 35 20 20 0 0 100\\nPBW=30"), Options("PBW=30")});
  const std::vector<std::string> before = M().Song().Datas;
  Select(0, 0);
  ASSERT_TRUE(M().Trigger("mnVBRDel"));
  EXPECT_EQ(GetNoteOption(Data(0), "VBR"), "");
  EXPECT_EQ(GetNoteOption(Data(0), "PBW"), "30");
  EXPECT_EQ(LastCaption(), GetMessageText("ビブラートの削除"));
  Select(1, 1);
  ASSERT_TRUE(M().Trigger("mnVBRDel"));  // no vibrato: nothing recorded
  EXPECT_EQ(H().UndoCount, 1);
  ExpectUndoRestores(before);
}

TEST_F(Mode2CommandsTest, SegmentShapeOfTheSegmentEndingAtTheHotPoint) {
  const struct {
    int32_t hot;
    int16_t shape;
    std::string pbm;    // before
    std::string after;  // PBM after
    bool records;
  } cases[] = {
      {1, 1, "", "s", true},
      {3, 2, "", "  r", true},
      {2, 3, "s r j", "s j j", true},
      {2, 0, "s r j", "s  j", true},
      {1, 0, "", "", false},        // S on an empty item: unchanged
      {2, 0, "s", "s ", true},      // padded to the segment: a second, empty item
      {0, 1, "r", "r", false},      // the curve's start ends no segment
      {-1, 1, "r", "r", false},     // no point was hit
  };
  for (const auto& c : cases) {
    SetSong({Options("PBW=10 20 30" + (c.pbm.empty() ? std::string() : "\\nPBM=" + c.pbm))});
    M().Editor().ClearUndoSteps();
    Select(0, 0);
    M().Gestures().State().HotPitchPoint = c.hot;
    const std::vector<std::string> before = M().Song().Datas;
    ASSERT_TRUE(M().Trigger("mnCurve" + std::to_string(c.shape)));
    EXPECT_EQ(GetNoteOption(Data(0), "PBM"), c.after) << c.hot << " " << c.shape << " '" << c.pbm << "'";
    EXPECT_EQ(H().UndoCount, c.records ? 1 : 0) << c.hot << " " << c.shape << " '" << c.pbm << "'";
    if (c.records) {
      EXPECT_EQ(LastCaption(), GetMessageText("線種の変更"));
      EXPECT_TRUE(H().ProjectModified);
      ExpectUndoRestores(before);
    }
  }
}

TEST_F(Mode2CommandsTest, RenderButtonWritesTheCurvesIntoThePitchBendField) {
  SetSong({"\t\t\t\t\tPBS=-40\\nPBW=80\\nVBR=65 180 35 20 20 0 0 100", "\t\t\t5 5 5\t\t", "\t7"});
  M().Song().Words[1] = "R";
  Select(2, 0);

  SetMode2(false);
  View().lastFocus.clear();
  ASSERT_TRUE(M().Trigger("cmdRender"));
  EXPECT_EQ(H().UndoCount, 0);
  EXPECT_EQ(View().lastFocus, "Picture2");

  SetMode2(true);
  const std::vector<std::string> before = M().Song().Datas;
  NoteSequence expected = M().Song();
  CalcMode2Pitch(0, expected, M().Project().Tempo);
  ASSERT_TRUE(M().Trigger("cmdRender"));
  EXPECT_EQ(GetNoteDataField(Data(0), kPitchList), GetNoteOption(expected.Datas[0], "pitches"));
  EXPECT_FALSE(GetNoteDataField(Data(0), kPitchList).empty());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(GetNoteOption(Data(i), "pitches"), "") << i;
    EXPECT_EQ(GetNoteOption(Data(i), "expression"), "") << i;
  }
  EXPECT_EQ(Data(1), "\t\t\t\t\t");  // a rest gets no curve: the field is emptied
  // Fewer than four fields: six after, the others kept.
  EXPECT_EQ(SplitText(Data(2), "\t").size(), 6u);
  EXPECT_EQ(GetNoteDataField(Data(2), 1), "7");
  EXPECT_FALSE(GetNoteDataField(Data(2), kPitchList).empty());
  EXPECT_EQ(H().UndoCount, 1);
  EXPECT_EQ(LastCaption(), GetMessageText("ピッチをレンダリング"));
  EXPECT_TRUE(H().ProjectModified);
  // Only the sung notes are in the step.
  EXPECT_EQ(SplitText(H().UndoTexts[0], "\r\n").size(), 3u);
  ExpectUndoRestores({before[0], Data(1), before[2]});
}

TEST_F(Mode2CommandsTest, RenderButtonOverRestsRecordsAnEmptyStep) {
  SetSong({"\t\t\t1 2\t\t", "\t\t\t3\t\t"});
  for (std::string& w : M().Song().Words) w = "R";
  SetMode2(true);
  Select(0, 1);
  ASSERT_TRUE(M().Trigger("cmdRender"));
  ASSERT_EQ(H().UndoCount, 1);
  EXPECT_EQ(H().UndoTexts[0], "");
  EXPECT_EQ(H().RedoTexts[0], "");
  EXPECT_EQ(Data(0), "\t\t\t\t\t");
}

TEST_F(Mode2CommandsTest, PitchCommandOpensTheMode2DialogOrThePitchEditor) {
  SetSong({Options("PBS=-40\\nPBW=80"), Options(""), Options("")});
  std::vector<std::pair<int32_t, int32_t>> shown;
  bool accept = true;
  Ui().mode2Dialog = [&](NoteSequence& song, Mode2DialogArgs& a) {
    shown.emplace_back(a.St, a.En);
    if (accept) SetNoteOption(song.Datas[1], "VBR", "65 180 35 20 20 0 0 100");
    return accept;
  };
  SetMode2(true);
  for (const char* command : {"mnTonePitch", "mnPitchEdit", "mnPBMode2Prop"}) {
    M().Editor().ClearUndoSteps();
    Select(2, 1);
    shown.clear();
    accept = false;
    ASSERT_TRUE(M().Trigger(command));
    EXPECT_EQ(H().UndoCount, 0) << command;
    accept = true;
    const std::vector<std::string> before = M().Song().Datas;
    ASSERT_TRUE(M().Trigger(command));
    ASSERT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 2}})) << command;
    EXPECT_EQ(H().UndoCount, 1) << command;
    EXPECT_EQ(LastCaption(), GetMessageText("ピッチコントロール"));
    ExpectUndoRestores(before);
  }
  // OK with nothing changed still records the step.
  M().Editor().ClearUndoSteps();
  Ui().mode2Dialog = [](NoteSequence&, Mode2DialogArgs&) { return true; };
  ASSERT_TRUE(M().Trigger("mnTonePitch"));
  EXPECT_EQ(H().UndoCount, 1);
  // Nothing selected inside the song: no dialog.
  Select(3, 3);
  ASSERT_TRUE(M().Trigger("mnTonePitch"));
  EXPECT_EQ(H().UndoCount, 1);
}

TEST_F(Mode2CommandsTest, OutsideMode2ThePitchCommandEditsOneNoteOnly) {
  SetSong({Options(""), Options("")});
  int dialogs = 0;
  Ui().mode2Dialog = [&](NoteSequence&, Mode2DialogArgs&) { return ++dialogs, true; };
  SetMode2(false);
  Select(0, 1);
  ASSERT_TRUE(M().Trigger("mnTonePitch"));
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(H().UndoCount, 0);
}

// The tempos of a note's curve: its own, the previous note's (its own for the
// first note) and the one before that (the previous note's for the first two
// notes); each vibrato is timed with its own note's tempo, and the previous
// note's reach into this one is laid on this note's step.
TEST_F(Mode2CommandsTest, CurveTemposComeFromTheNoteAndItsPredecessors) {
  const std::string shape = "PBS=-60\\nPBW=50 40\\nPBY=20\\nVBR=70 150 40 20 20 0 0 100";
  SetSong({Options(shape), Options("tempo=90\\n" + shape), Options("tempo=200\\n" + shape),
           Options(shape)});
  M().Project().Tempo = 120;
  const float tempos[] = {120, 90, 200, 200};
  for (int32_t i = 0; i < 4; ++i) {
    NoteSequence expected = M().Song();
    const float t0 = tempos[i];
    const float t1 = i > 0 ? tempos[i - 1] : t0;
    const float t2 = i > 1 ? tempos[i - 2] : t1;
    SetNoteOption(expected.Datas[static_cast<size_t>(i)], "pitches", "");
    CalcPortamentoPitches(t0, t1, t2, i, expected);
    if (i > 0) ApplyVibratoPitches(t1, i - 1, expected, VibratoMode::NextOnly, t0);
    ApplyVibratoPitches(t0, i, expected, VibratoMode::ThisOnly);
    NoteSequence got = M().Song();
    CalcMode2Pitch(i, got, 120);
    EXPECT_EQ(got.Datas, expected.Datas) << i;
    CalcMode2Pitch(M(), i);
    EXPECT_EQ(M().Song().Datas, expected.Datas) << i;
    M().Song().Datas = expected.Datas;
    for (std::string& d : M().Song().Datas) {
      SetNoteOption(d, "pitches", "");
      SetNoteOption(d, "expression", "");
    }
  }
}

// A note with its own slower tempo after notes at 120: the curve that is
// sung (the decoded pitch text of its render) carries the note's own tempo,
// reaches the end of its portamento where the roll draws the last point, and
// follows the drawn vibrato wave from its start to the note's end. The note
// before carries a vibrato of its own into the slow note's head.
TEST_F(Mode2CommandsTest, TheSungCurveIsTheDrawnOneAtATempoChange) {
  SetSong({"60:20\t\t\t\t\tVBR=65 180 35 20 20 0 0 0", "60:20\t\t\t\t\tVBR=80 150 30 10 10 0 0 0",
           "60:20\t\t\t\t\ttempo=90\\nPBS=-60\\nPBW=120\\nVBR=65 180 35 20 20 0 0 0"},
          {1920, 1920, 9600});
  M().Song().Notes = {58, 58, 60};
  M().Project().Tempo = 120;
  SetMode2(true);
  EditorSettings().Mode2 = true;

  // What is sung.
  NoteSequence sung = M().Song();
  NoteRenderWalker walker(sung, RenderInputsOf(M().Project(), In("cache"), true), 0);
  walker.Next(0);
  walker.Next(1);
  const std::string line = DecodePitchLine(walker.Next(2).PitchText);
  const size_t q = line.find('Q');
  ASSERT_NE(q, std::string::npos) << line;
  std::vector<std::string> items = SplitText(line, " ");
  const float sungTempo = static_cast<float>(Val(items[0].substr(q + 1)));
  const double d = Mode2Step(sungTempo);
  auto sungAt = [&](double t) {  // the sung cents at t ms from the sound's start, between items
    const double k = t / d;
    const size_t n = static_cast<size_t>(k);
    if (n + 1 >= items.size()) return Val(items.back());
    return Val(items[n]) + (Val(items[n + 1]) - Val(items[n])) * (k - static_cast<double>(n));
  };

  // What is drawn.
  RollView& v = M().Roll().View;
  v.ShowCurve = true;
  v.RollWidth = 12000;
  M().Song().SelStart = M().Song().SelEnd = 2;
  M().RedrawNotes();
  const float drawnTempo = M().Roll().Layout.NoteLayout[2].noteTempo;
  EXPECT_EQ(sungTempo, drawnTempo);
  const double x = 3840 / v.Zoom;  // the note's start
  const double y = v.NoteRowTop(60);
  const double tpm = drawnTempo * 0.032 / v.Zoom;
  const double head = 60;  // the sound starts one pre-utterance before the note
  auto msAt = [&](double X) { return (X - x) / tpm + head; };
  const CurveContext c{v, M().Song(), EditorSettings(), true};

  RollLayout layout = M().Roll().Layout;
  canvas::DisplayList portamento;
  DrawMode2Curve(portamento, layout, c, 2, x, y, tpm, 0);
  ASSERT_EQ(layout.PitchPointRects.size(), 2u);
  // From the note below, the curve rises to the note's own pitch at the last
  // point: the first sung item at 0 cents lies within one step after it.
  const double reached = msAt(layout.PitchPointRects[1].left);
  size_t first0 = 0;
  while (first0 < items.size() && Val(items[first0]) != 0) ++first0;
  EXPECT_NEAR(Val(items[0]), -200, 30);  // the note below, with the previous vibrato
  EXPECT_GE(static_cast<double>(first0) * d, reached - 0.5);
  EXPECT_LT(static_cast<double>(first0) * d, reached + d);

  canvas::DisplayList vibrato;
  DrawVibrato(vibrato, layout, c, 2, -1, x, y, tpm, 0);
  ASSERT_FALSE(vibrato.empty());
  const double rowMiddle = y + 0.5 * v.RowHeight;
  double firstMs = 1e9, lastMs = 0;
  for (const canvas::DrawCommand& line2 : vibrato.Commands()) {
    const double t = msAt(line2.x2);
    const double cents = (rowMiddle - line2.y2) / v.RowHeight * 100;
    firstMs = std::min(firstMs, msAt(line2.x1));
    lastMs = std::max(lastMs, t);
    EXPECT_NEAR(sungAt(t), cents, 3) << t << " ms";
  }
  // The wave covers the last 65 % of the 3.33 s note up to its end.
  EXPECT_NEAR(lastMs - firstMs, 0.65 * 9600 * 31.25 / 90, 2);
  EXPECT_NEAR(lastMs, head + 9600 * 31.25 / 90, 2);
}

}  // namespace
}  // namespace nesk::test

namespace nesk::test {
namespace {

// Notes whose mode-2 texts are empty, huge, negative or not numbers are
// drawn in the curve view with the trace line, rendered by the render button
// and normalised without a crash (the sanitizer build runs this too).
TEST_F(Mode2CommandsTest, HostileTextsDrawAndRender) {
  const char* texts[] = {"", "1e999", "-1e999", "nan", "x y z", "99999999999", "-5 -5 -5", "0 0 0 0 0 0 0 0",
                         ";;;", "1e38 1e38 1e38", "-40;", "5;x"};
  std::vector<std::string> datas;
  for (const char* t : texts) {
    std::string d = "\t\t\t" + std::string(t) + "\t\t";
    for (const char* key : {"PBS", "PBW", "PBY", "PBM", "VBR", "env"}) SetNoteOption(d, key, t);
    datas.push_back(d);
  }
  SetSong(datas, {480, 0, -480, 1, 200000, 480, 480, 480, 480, 480, 480, 480});
  M().Project().Tempo = 120;
  LoadPrefixMap(M().Project().VoiceDir);  // as start-up does with the project's bank
  SetNoteOption(M().Song().Datas[5], "tempo", "0");
  SetNoteOption(M().Song().Datas[7], "tempo", "-120");
  SetMode2(true);
  M().Commands().SetChecked("chkTraceMode", true);
  EditorSettings().Mode2 = true;
  M().Roll().View.ShowCurve = true;
  M().Song().SelStart = 0;
  M().Song().SelEnd = static_cast<int32_t>(datas.size()) - 1;
  M().RedrawNotes();
  ASSERT_TRUE(M().Trigger("cmdRender"));
  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  for (std::string& d : M().Song().Datas) {
    int32_t leng = 480;
    NormalizePBW(leng, d, 120);
  }
  M().RedrawNotes();
}

}  // namespace
}  // namespace nesk::test
