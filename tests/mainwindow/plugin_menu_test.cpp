// The plug-in menu of the main window with a real plug-in program: the run
// from the menu as one step of the history, the reload and the folder.
#include "songdata/NoteData.h"
#include "world_fixture.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;

class PluginMenuTest : public test::WorldTest {};

TEST_F(PluginMenuTest, TwoNotesTurnedIntoFourUndoAndRedoExactly) {
  MainWindowModel& m = Start(WriteSong());
  ASSERT_EQ(Lyrics(), "a R ka");
  SetNoteOption(m.Song().Datas[2], "label", "B");
  // Notes 0..1 become four; the note after them changes too.
  MakePlugin("Four", "[#0000]\r\nLyric=sa\r\nNoteNum=62\r\n[#0001]\r\nLyric=ta\r\n"
                     "[#INSERT]\r\nLyric=te\r\nLength=240\r\n[#INSERT]\r\nLyric=to\r\nLength=240\r\n"
                     "[#NEXT]\r\nLyric=ko\r\nIntensity=70\r\n");
  m.Trigger("mnPluginReload");
  ASSERT_EQ(View().menuLists["mnPlugin"], std::vector<std::string>{"Four"});
  const NoteSequence before = m.Song();
  m.SetSelection(0, 1);
  View().lastFocus = "none";
  RunPlugin("Four");
  ASSERT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  EXPECT_EQ(Lyrics(), "sa ta te to ko");
  EXPECT_EQ(m.Song().SelStart, 0);
  EXPECT_EQ(m.Song().SelEnd, 3);
  EXPECT_EQ(m.Editor().History().UndoCount, 1);
  EXPECT_EQ(View().lastFocus, "");  // the window has the focus again
  EXPECT_TRUE(View().enabled);
  const NoteSequence after = m.Song();

  auto same = [](const NoteSequence& a, const NoteSequence& b) {
    EXPECT_EQ(a.Words, b.Words);
    EXPECT_EQ(a.Notes, b.Notes);
    EXPECT_EQ(a.Lengs, b.Lengs);
    EXPECT_EQ(a.Datas, b.Datas);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    m.Trigger("mnUndo");
    same(m.Song(), before);
    m.Trigger("mnRedo");
    same(m.Song(), after);
  }
}

TEST_F(PluginMenuTest, ReloadFollowsThePluginFolderAndTheFolderItemOpensIt) {
  MainWindowModel& m = Start();
  EXPECT_TRUE(View().menuLists["mnPlugin"].empty());
  m.Trigger("mnPlugin", 0);  // the "(なし)" item does nothing
  EXPECT_EQ(m.Editor().History().UndoCount, 0);
  EXPECT_TRUE(Ui().messages.empty());

  MakePlugin("Tool", "");
  m.Trigger("mnPluginReload");
  EXPECT_EQ(View().menuLists["mnPlugin"], std::vector<std::string>{"Tool"});
  fs::remove_all(world->program / "plugins" / "answer");
  m.Trigger("mnPluginReload");
  EXPECT_TRUE(View().menuLists["mnPlugin"].empty());

  m.Trigger("mnPluginFolder");
  ASSERT_EQ(Ui().shellOpened.size(), 1u);
  EXPECT_EQ(Ui().shellOpened[0], GetPluginFolder());
}

}  // namespace
}  // namespace nesk
