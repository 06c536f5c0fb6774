// The model's commands, error guard and host answers, headless.
#include <stdexcept>

#include "mainwindow/CommandTable.h"
#include "model_fixture.h"
#include "platform/text_codec.h"
#include "song_words.h"
#include "songdata/NoteData.h"
#include "songdata/PrefixMap.h"

namespace nesk {
namespace {

using test::ModelTest;

// Checks that commands run by name, that errors thrown in them are guarded, and that two song
// edits leave the right notes, captions and timings. The first test drives a bare command table
// with a fake view; the others use the fixture's model, whose messages land in the fake user
// interface. Results are read straight after each call, with no waiting in between.
TEST(CommandTableTest, RunsByNameAndKeepsState) {
  test::FakeView view;
  CommandTable t;
  t.AttachView(&view);
  std::vector<std::string> ran;
  t.Add("mnA", [&] { ran.push_back("A"); });
  // The state flips before the handler runs, so Checked inside it already gives the new value: "B
  // on" first, then "B off".
  t.AddToggle("chkB", [&] { ran.push_back(t.Checked("chkB") ? "B on" : "B off"); });
  t.AddIndexed("mnList", [&](int32_t i) { ran.push_back("list " + std::to_string(i)); });

  EXPECT_TRUE(t.Trigger("mnA"));
  EXPECT_FALSE(t.Trigger("mnMissing"));
  EXPECT_TRUE(t.Trigger("chkB"));
  EXPECT_TRUE(t.Trigger("chkB"));
  EXPECT_TRUE(t.Trigger("mnList", 3));
  // A disabled command answers false just as a missing one does, and its handler stays unrun: the
  // list below holds a single "A".
  t.SetEnabled("mnA", false);
  EXPECT_FALSE(t.Trigger("mnA"));
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B on", "B off", "list 3"}));
  EXPECT_TRUE(t.IsToggle("chkB"));
  EXPECT_TRUE(t.IsIndexed("mnList"));
}

TEST_F(ModelTest, EveryCommandOfTheWindowIsInTheTable) {
  for (const char* name : {"mnNew", "mnOpen", "mnSave", "mnSaveAt", "mnHistory", "mnQuit", "mnUndo", "mnRedo",
                           "mnGenerate", "mnPlayTemp", "mnPlayAgain", "mnPauseTemp", "mnStopTemp", "mnTempSaveAt",
                           "mnMCIPlay", "mnMCIPause", "mnMCIStop", "btnPlay", "btnPause", "btnStop", "chkMidiCnn",
                           "chkMidiIn", "chkMidiMon", "chkSyncScroll", "mnPlugin", "mnOptions", "mnVersion",
                           "mnShowReadme"}) {
    EXPECT_TRUE(M().Commands().Has(name)) << name;
  }
}

TEST_F(ModelTest, TheGuardShowsTheErrorUnlessDebugMode) {
  M().Commands().Add("mnBoom", [] { throw std::runtime_error("broken"); });
  // True means the command was found and run, even though its handler threw; the failure shows
  // only in the message.
  EXPECT_TRUE(M().Trigger("mnBoom"));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "broken");
  EXPECT_EQ(Ui().messages[0].title, "予期せぬエラー");

  EditorSettings().DebugMode = true;
  // In debug mode the exception passes through Trigger to the caller, so the message count stays
  // at one.
  EXPECT_THROW(M().Trigger("mnBoom"), std::runtime_error);
  EXPECT_EQ(Ui().messages.size(), 1u);
}

TEST_F(ModelTest, TransposeRecordsItsStepWithTheLocalisedCaption) {
  NoteSequence& s = M().Song();
  s.Words = {"a", "b"};
  s.Notes = {36, 40};
  s.Lengs = {480, 480};
  s.Datas = {"", ""};
  s.SelStart = 0;
  s.SelEnd = 1;
  M().TransposeRange(2, false);
  EXPECT_EQ(s.Notes, (std::vector<int32_t>{38, 42}));
  // The step's own caption is translated first and then put in place of {1} in the translated menu
  // text.
  EXPECT_EQ(M().Commands().Caption("mnUndo"), GetMessageText("{1}を元に戻す(&U)", GetMessageText("キーの変更")));
  // Undone through the history's KEY line, which keeps the selection.
  s.SelStart = s.SelEnd = 1;
  // Only the second note is selected now, yet both return to 36 and 40: undo works on the recorded
  // range, not on the current selection.
  M().Trigger("mnUndo");
  EXPECT_EQ(s.Notes, (std::vector<int32_t>{36, 40}));
  EXPECT_EQ(s.SelStart, 1);
  EXPECT_EQ(s.SelEnd, 1);
}

// Setting a lyric copies the timings of the bank's entry for it: the lyric
// goes through the note's prefix map and loses its line breaks; with vowels
// excluded, an empty lyric counts as a vowel and copies nothing.
TEST_F(ModelTest, SetNoteLyricCopiesTheTimingsOfTheEntry) {
  std::filesystem::create_directories(In("bank"));
  test::WriteBytes(In("bank/oto.ini"), Utf8ToCp932("ka.wav=か,0,40,0,30,10\r\nka2.wav=か強,0,40,0,50,20\r\n"
                                                   "a.wav=あ,0,40,0,70,5\r\n"));
  // E4 (40) sings the strong samples; F4 (41) puts か in front of a lyric.
  test::WriteBytes(In("bank/prefix.map"), Utf8ToCp932("E4\t\t強\r\nF4\tか\t\r\n"));
  LoadOtoIni(In("bank"));
  LoadPrefixMap(In("bank"));
  EditorSettings().NoCopyVoiceParam = false;
  // The lookup key is the prefix, the lyric without line breaks, then the suffix. Note 40 turns か
  // into か強 and finds 50:20; note 41 turns an empty lyric into か and finds 30:10.
  struct Case {
    const char* what;
    int32_t note;
    std::string lyric;
    bool excludeVowels;
    // The last two numbers of the bank line joined by a colon, so か,0,40,0,30,10 gives 30:10;
    // empty when nothing is copied.
    std::string timing;
  } cases[] = {
      {"plain", 36, "か", false, "30:10"},
      {"line breaks are left out", 36, "か\r\n", false, "30:10"},
      {"after the prefix map", 40, "\nか\r", false, "50:20"},
      {"a vowel", 36, "あ", false, "70:5"},
      {"a vowel, excluded", 36, "あ", true, ""},
      {"an empty lyric is looked up", 41, "", false, "30:10"},
      {"an empty lyric counts as a vowel", 41, "", true, ""},
      {"nothing in the bank", 36, "さ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The song is filled anew for each case, so a timing copied by the one before cannot pass for
    // this one's.
    test::FillSong(M().Song(), {"x"}, 480, c.note);
    EditorSettings().ExcludeVowelOnSetParam = c.excludeVowels;
    int32_t index = 0;
    M().SetNoteLyric(index, c.lyric);
    // The word keeps its line breaks; they are dropped only for the lookup.
    EXPECT_EQ(M().Song().Words[0], c.lyric);
    EXPECT_EQ(GetNoteDataField(M().Song().Datas[0], kNoteTiming), c.timing);
  }
}

}  // namespace
}  // namespace nesk
