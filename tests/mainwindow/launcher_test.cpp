// The menu commands that open the note dialogs and tools: what they pass,
// and what an accepted or cancelled dialog leaves in the history.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/Commands.h"
#include "model_fixture.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/PrefixMap.h"

namespace nesk {
namespace {

// A user whose dialogs run a scripted edit; each returns what `accept` says.
class DialogUi : public test::FakeUi {
 public:
  // Run returns this, and while it is false the scripted edit is skipped as well, so a cancelled
  // dialog leaves the song untouched.
  bool accept = true;
  // What ShowOmakase returns, whatever accept says: the test for that tool uses 0, 1 and 2.
  int32_t omakaseResult = 0;
  // Gets the model's own song by reference and the range from the dialog's arguments, so its
  // changes are real edits that the command has to record.
  std::function<void(NoteSequence&, int32_t st, int32_t en)> edit;
  std::vector<std::string> shown;  // "name st en"
  bool offers = true;
  // Answer to ControlKeyHeld, which the voice set manager test follows into NoFolderMatching.
  bool ctrl = false;
  std::vector<VoicesetManagerArgs> managers;
  // Copies taken before envelopeEdit runs, so they hold what the command passed in and not what
  // the dialog answered.
  std::vector<EnvelopeDialogArgs> envelopes;
  std::function<void(EnvelopeDialogArgs&)> envelopeEdit;

  bool Offers(UiDialog) const override { return offers; }
  bool ControlKeyHeld() override { return ctrl; }

  // Shared body of the note dialogs. The call is logged before accept is looked at, so a cancelled
  // dialog still shows up in shown, for example as "prop 2 4".
  bool Run(const char* name, NoteSequence& song, int32_t st, int32_t en) {
    shown.push_back(std::string(name) + " " + std::to_string(st) + " " + std::to_string(en));
    if (accept && edit) edit(song, st, en);
    return accept;
  }
  // Unlike its neighbours this dialog answers with a number: -1 for accepted, 0 for cancelled.
  int32_t ShowNoteProperty(NoteSequence& s, NotePropertyArgs& a) override { return Run("prop", s, a.St, a.En) ? -1 : 0; }
  // The pitch editor works on a single note, so its index is logged as both ends of the range.
  bool ShowPitchEditor(NoteSequence& s, PitchEditorArgs& a) override { return Run("pitch", s, a.Index, a.Index); }
  bool ShowAutoVibrato(NoteSequence& s, NoteToolArgs& a) override { return Run("vibrato", s, a.St, a.En); }
  bool ShowAutoCombine(NoteSequence& s, NoteToolArgs& a) override { return Run("combine", s, a.St, a.En); }
  bool ShowAutoPitch(NoteSequence& s, NoteToolArgs& a) override { return Run("autopitch", s, a.St, a.En); }
  bool ShowSuffixBroker(NoteSequence& s, NoteToolArgs& a) override { return Run("suffix", s, a.St, a.En); }
  bool ShowVolumeScaler(NoteSequence& s, NoteToolArgs& a) override { return Run("volume", s, a.St, a.En); }
  // Run's answer is dropped on purpose. With accept true the edit is applied even when the result
  // is 0, so a test can change the song and still report that nothing is to be recorded.
  int32_t ShowOmakase(NoteSequence& s, NoteToolArgs& a) override {
    Run("omakase", s, a.St, a.En);
    return omakaseResult;
  }
  bool ShowEnvelopeDialog(EnvelopeDialogArgs& a) override {
    envelopes.push_back(a);
    if (accept && envelopeEdit) envelopeEdit(a);
    return accept;
  }
  // Keeps the arguments and reports a cancel; the tests look only at what was passed.
  bool ShowVoicesetManager(VoicesetManagerArgs& a) override {
    managers.push_back(a);
    return false;
  }
};

// Runs the commands on a model of its own, wired to DialogUi, in place of the one the base fixture
// sets up.
class LauncherTest : public test::ModelTest {
 protected:
  void SetUp() override {
    test::ModelTest::SetUp();
    // The base fixture's rig is released before the new model is built, so the model with the
    // scripted dialogs is the one under test.
    rig.reset();
    model_ = std::make_unique<MainWindowModel>(view_, ui_, clipboard_);
    NoteSequence& s = Song();
    // Six notes, a0 to a5, numbered 36 to 41. The four lists are filled together because one index
    // must name the same note in each of them.
    for (int i = 0; i < 6; ++i) {
      s.Words.push_back(std::string("a") + std::to_string(i));
      s.Notes.push_back(36 + i);
      s.Lengs.push_back(480);
      s.Datas.push_back("");
    }
    // Both ends are set to 6, one past the last index, so no note is selected until a test calls
    // Select.
    s.SelStart = s.SelEnd = s.NoteCount();
  }
  void TearDown() override {
    // The model goes before the base fixture takes down its surroundings.
    model_.reset();
    test::ModelTest::TearDown();
  }
  MainWindowModel& Mw() { return *model_; }
  NoteSequence& Song() { return model_->Song(); }
  void Select(int32_t a, int32_t b) {
    Song().SelStart = a;
    Song().SelEnd = b;
  }
  int32_t Steps() { return Mw().Editor().History().UndoCount; }
  // The newest step sits at UndoCount - 1, so a count of 1 reads entry 0. With no steps the result
  // is empty, which also avoids an index of -1.
  std::string LastCaption() {
    const auto& h = Mw().Editor().History();
    return h.UndoCount > 0 ? h.UndoCaptions[static_cast<size_t>(h.UndoCount) - 1] : "";
  }

  // The view, the dialogs and the clipboard are handed to the model's constructor. They are
  // declared before model_ so that, with members destroyed in reverse order, they outlive it.
  test::FakeView view_;
  DialogUi ui_;
  test::FakeClipboard clipboard_;
  std::unique_ptr<MainWindowModel> model_;
};

// One menu command with the dialog call it should make and the history it should leave.
struct LauncherCase {
  const char* command;
  const char* dialog;
  const char* caption;
  bool recordsUnchanged;  // an accepted dialog that changed nothing is still a step
  // Index of the first note the undo step must cover: 2 is the start of the selection, 1 the note
  // before it.
  int32_t first;          // the notes shown with 2..4 selected (4..2 for the reversed ones)
};

// The dialogs are all given 2 to 4. Vowel joining and auto pitch have 1 in the last column because
// their undo step starts one note earlier than the range they show.
const LauncherCase kCases[] = {
    {"mnToneProp", "prop 2 4", "音符のプロパティ", false, 2},
    {"mnAutoBibrato", "vibrato 2 4", "オートで波打たせる", true, 2},
    {"mnAutoComb", "combine 2 4", "母音結合", true, 1},
    {"mnAutoPitch", "autopitch 2 4", "オートピッチ", true, 1},
    {"mnRarivazIzariz", "suffix 2 4", "歌詞の変更", false, 2},
    {"mnVolumeFunc", "volume 2 4", "強さの変更", false, 2},
};

TEST_F(LauncherTest, CancelRecordsNothingAndAnUnchangedAcceptRecordsOnlyForTheTools) {
  for (const LauncherCase& c : kCases) {
    SCOPED_TRACE(c.command);
    // The ends are given in reverse while the expected call says "2 4", so the command has to put
    // them in order before it opens the dialog.
    Select(4, 2);
    // Read anew for each case, because the accepted tools of earlier cases have already left steps
    // behind.
    const int32_t before = Steps();
    ui_.shown.clear();
    ui_.accept = false;
    ui_.edit = nullptr;
    // Trigger is true although the dialog is cancelled: it tells that the command ran, not how the
    // dialog ended.
    ASSERT_TRUE(Mw().Trigger(c.command));
    EXPECT_EQ(ui_.shown, std::vector<std::string>{c.dialog});
    EXPECT_EQ(Steps(), before);

    ui_.accept = true;
    ASSERT_TRUE(Mw().Trigger(c.command));
    EXPECT_EQ(Steps(), before + (c.recordsUnchanged ? 1 : 0));
    // Without a new step the last caption would belong to an earlier case, so it is compared only
    // when one was recorded.
    if (c.recordsUnchanged) {
      EXPECT_EQ(LastCaption(), GetMessageText(c.caption));
    }
  }
}

TEST_F(LauncherTest, AChangeIsOneStepOverTheCoveredNotesThatUndoesExactly) {
  for (const LauncherCase& c : kCases) {
    SCOPED_TRACE(c.command);
    Select(2, 4);
    const NoteSequence before = Song();
    // The dialog changes the note before the range (when it may) and the
    // last one.
    ui_.edit = [&c](NoteSequence& s, int32_t, int32_t en) {
      s.Words[static_cast<size_t>(c.first)] += "x";
      s.Datas[static_cast<size_t>(en)] = "changed";
    };
    const int32_t steps = Steps();
    // Clears the mark left by the previous case, so the check below sees this command set it.
    Mw().Editor().SetModified(false);
    ASSERT_TRUE(Mw().Trigger(c.command));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastCaption(), GetMessageText(c.caption));
    EXPECT_TRUE(Mw().Editor().ProjectModified());
    const NoteSequence after = Song();
    Mw().Editor().UndoLast();
    EXPECT_EQ(Song().Words, before.Words);
    EXPECT_EQ(Song().Datas, before.Datas);
    Mw().Editor().RedoNext();
    EXPECT_EQ(Song().Words, after.Words);
    EXPECT_EQ(Song().Datas, after.Datas);
    // The second undo puts the original song back for the next case.
    Mw().Editor().UndoLast();
    ui_.edit = nullptr;
  }
}

TEST_F(LauncherTest, ARangeBeyondTheSongOpensNothing) {
  // Index 6 equals the note count, so the range starts past the last note.
  Select(6, 6);
  for (const LauncherCase& c : kCases) Mw().Trigger(c.command);
  Mw().Trigger("mnOmakase");
  EXPECT_TRUE(ui_.shown.empty());
  // The property dialog takes the last note when the range runs past it.
  Select(5, 9);
  Mw().Trigger("mnToneProp");
  EXPECT_EQ(ui_.shown, std::vector<std::string>{"prop 5 5"});
}

TEST_F(LauncherTest, VowelJoiningFromTheFirstNoteCoversOnlyTheSelection) {
  Select(0, 1);
  // Taken before the command runs. There is no note before index 0, so the recorded text must
  // equal the lines for 0 to 1 alone.
  const std::string expected = Mw().Editor().MakeUndoLines("PROP", 0, 1);
  ASSERT_TRUE(Mw().Trigger("mnAutoComb"));
  ASSERT_EQ(Steps(), 1);
  EXPECT_EQ(Mw().Editor().History().UndoTexts[0], expected);
}

TEST_F(LauncherTest, TheAllInOneToolRecordsTheSelectionOrTheWholeSong) {
  // Changes a note far outside the selection 3 to 4, the note just before it and its last note, so
  // each recorded range leaves a different song after an undo.
  ui_.edit = [](NoteSequence& s, int32_t, int32_t) {
    s.Words[0] = "first";
    s.Words[2] = "before";
    s.Words[4] = "last";
  };
  Select(3, 4);
  ui_.omakaseResult = 0;
  Mw().Trigger("mnOmakase");
  EXPECT_EQ(Steps(), 0);
  // Result 0 recorded nothing although the edit was applied, so there is no undo to use and the
  // words are put back by hand.
  Song().Words = {"a0", "a1", "a2", "a3", "a4", "a5"};

  // 1: every note changed; undo brings back note 0 too.
  ui_.omakaseResult = 1;
  Mw().Trigger("mnOmakase");
  ASSERT_EQ(Steps(), 1);
  EXPECT_EQ(LastCaption(), GetMessageText("おま☆かせ"));
  Mw().Editor().UndoLast();
  EXPECT_EQ(Song().Words, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4", "a5"}));

  // 2: only the selection and the note before it are recorded.
  ui_.omakaseResult = 2;
  Mw().Trigger("mnOmakase");
  Mw().Editor().UndoLast();
  // Notes 2 and 4 come back, while "first" stays in note 0 because that note lies outside the
  // recorded range of 2 to 4.
  EXPECT_EQ(Song().Words, (std::vector<std::string>{"first", "a1", "a2", "a3", "a4", "a5"}));
}

TEST_F(LauncherTest, TheDefaultEnvelopeIsStoredEmptyWhenItIsTheBuiltInOne) {
  // The stored envelope ends in 10 and the accepted one in 0. The latter is the built-in envelope
  // and must be stored as an empty string.
  EditorSettings().DefaultEnv = "0 5 35 0 100 100 10";
  ui_.envelopeEdit = [](EnvelopeDialogArgs& a) { a.Env = "0 5 35 0 100 100 0"; };
  ASSERT_TRUE(Mw().Trigger("mnNoteDefaultEnv"));
  ASSERT_EQ(ui_.envelopes.size(), 1u);
  EXPECT_EQ(ui_.envelopes[0].Env, "0 5 35 0 100 100 10");
  EXPECT_EQ(ui_.envelopes[0].Length, 480);
  EXPECT_EQ(ui_.envelopes[0].Pre, "20");
  EXPECT_EQ(EditorSettings().DefaultEnv, "");
  ui_.envelopeEdit = [](EnvelopeDialogArgs& a) { a.Env = "1 2 3 4 5 6 7"; };
  Mw().Trigger("mnNoteDefaultEnv");
  EXPECT_EQ(EditorSettings().DefaultEnv, "1 2 3 4 5 6 7");
  ui_.accept = false;
  Mw().Trigger("mnNoteDefaultEnv");
  // On cancel envelopeEdit is not run, and the setting keeps the value accepted before.
  EXPECT_EQ(EditorSettings().DefaultEnv, "1 2 3 4 5 6 7");
  EXPECT_EQ(Steps(), 0);
}

TEST_F(LauncherTest, TheVoiceSetManagerTargetsTheCurrentNoteAndTakesTheCtrlKey) {
  Mw().Project().VoiceDir = In("voice");
  // With no cache folder in the project the manager must be given temp.cache in the instance's
  // temporary folder.
  Mw().Project().CacheDir = "";
  LoadPrefixMap(Mw().Project().VoiceDir);  // as start-up does with the project's bank
  Select(1, 1);
  ui_.ctrl = true;
  ASSERT_TRUE(Mw().Trigger("mnEditAlias"));
  ASSERT_EQ(ui_.managers.size(), 1u);
  EXPECT_EQ(ui_.managers[0].Target2, "a1");
  EXPECT_EQ(ui_.managers[0].Target, "a1");
  EXPECT_TRUE(ui_.managers[0].NoFolderMatching);
  EXPECT_EQ(ui_.managers[0].CacheDir, Mw().TempDir() + "\\temp.cache");

  // Without any note there is no current one, so both targets must be empty rather than read from
  // index 0.
  Song() = NoteSequence();
  ui_.ctrl = false;
  Mw().Trigger("mnEditAlias");
  ASSERT_EQ(ui_.managers.size(), 2u);
  EXPECT_EQ(ui_.managers[1].Target, "");
  EXPECT_EQ(ui_.managers[1].Target2, "");
  EXPECT_FALSE(ui_.managers[1].NoFolderMatching);
  EXPECT_EQ(Steps(), 0);
}

TEST_F(LauncherTest, ALauncherWhoseDialogThePortLacksIsDisabled) {
  // The model is built again with offers already false, so it meets a user interface without
  // dialogs from its constructor on.
  model_.reset();
  ui_.offers = false;
  model_ = std::make_unique<MainWindowModel>(view_, ui_, clipboard_);
  for (const char* name : {"mnToneProp", "mnAutoBibrato", "mnOmakase", "mnEditAlias", "mnNoteDefaultEnv"}) {
    EXPECT_FALSE(Mw().Commands().Enabled(name)) << name;
    EXPECT_FALSE(Mw().Trigger(name)) << name;
  }
  EXPECT_TRUE(ui_.shown.empty());
}

}  // namespace
}  // namespace nesk
