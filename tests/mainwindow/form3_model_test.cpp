// The project settings dialog's logic: the voice list, what OK writes back,
// and the render cache it clears.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "mainwindow/Form3Model.h"
#include "services/Instance.h"
#include "test_files.h"

namespace nesk {
namespace {

using testing_files::ScratchFolder;
using testing_files::WriteBytes;

// Builds the texts the dialog starts from, so each test changes just the field it is about. The
// voice folder is one that should not exist, and an empty cache makes the model fall back to the
// folder under the temp path given to Load.
Form3Texts Inputs(const std::string& cache) {
  Form3Texts t;
  t.ProjectName = "p";
  t.OutFileName = "out.wav";
  t.OtoFolder = "/nowhere/bank";
  t.Tool1Path = "t1";
  t.Tool2Path = "t2";
  t.CacheDir = cache;
  t.Flags = "g-5";
  return t;
}

TEST(Form3Model, OkWritesBackCleanedTexts) {
  struct Case {
    std::string out, flags, combo;
    std::string wantOut, wantFlags, wantName;
  };
  // The .wav ending is matched without regard to case and only at the very end, so song.WAV stays
  // while song.wav.txt gains another .wav. Flags lose blanks and the listed punctuation, which can
  // leave them empty. A voice name typed as a path keeps just its last part.
  const Case cases[] = {
      {"song", "g-5 B50", "a\\b\\bank", "song.wav", "g-5B50", "bank"},
      {"song.WAV", " ;:\"", "bank", "song.WAV", "", "bank"},
      {"song.wav.txt", "B5/&|", "", "song.wav.txt.wav", "B5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ScratchFolder cache;
    Form3Model m;
    Form3Texts io = Inputs(cache.path());
    // Load fills the model's fields, so the edits have to follow it and come before Accept, which
    // writes them to io.
    m.Load(io, {}, false, "/tmp");
    m.OutputWavName = c.out;
    m.Flags = c.flags;
    m.SetComboText(c.combo);
    m.Accept(io);
    EXPECT_EQ(io.OutFileName, c.wantOut);
    EXPECT_EQ(io.Flags, c.wantFlags);
    EXPECT_EQ(io.OtoName, c.wantName);
    EXPECT_EQ(io.CacheDir, cache.path());
  }
}

TEST(Form3Model, CacheIsClearedOnlyWhenTheSoundChanges) {
  struct Case {
    const char* name;
    void (*edit)(Form3Model&);
    bool cleared;
  };
  // The flags, tool 2 and the voice folder count as changing the sound; the project name, the
  // output name and tool 1 do not.
  const Case cases[] = {
      {"name and output only", [](Form3Model& m) { m.ProjectName = "q"; m.OutputWavName = "x"; }, false},
      {"flags", [](Form3Model& m) { m.Flags = "g-6"; }, true},
      {"tool 2", [](Form3Model& m) { m.Tool2Path = "other"; }, true},
      {"tool 1 only", [](Form3Model& m) { m.Tool1Path = "other"; }, false},
      {"voice folder", [](Form3Model& m) { m.SelectVoiceFolder("/else", "x"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder cache;
    WriteBytes(cache / "0_a_C4_480.wav", "x");
    WriteBytes(cache / "mine.wav", "keep");  // not of the cache's name shape
    Form3Model m;
    Form3Texts io = Inputs(cache.path());
    m.Load(io, {}, false, "/tmp");
    // The button is enabled before the edit because the folder already holds one file of the
    // cache's name shape.
    EXPECT_TRUE(m.DeleteCacheEnabled());
    c.edit(m);
    m.Accept(io);
    // Clearing removes matching files one by one, not the folder, so mine.wav must survive in each
    // case.
    EXPECT_EQ(!std::filesystem::exists(cache / "0_a_C4_480.wav"), c.cleared);
    EXPECT_TRUE(std::filesystem::exists(cache / "mine.wav"));
  }
}

TEST(Form3Model, DeleteCacheButtonAndTheInstanceCache) {
  ScratchFolder temp;
  std::filesystem::create_directory(temp / "temp.cache");
  WriteBytes(temp / "temp.cache/3_ka_D4_960.wav", "x");
  Form3Model m;
  m.Load(Inputs(""), {}, false, temp.path());
  // The model joins the path with a backslash, while the test made the folder with a slash. The
  // deletion below must therefore convert the separator to find the file on disk.
  EXPECT_EQ(m.CacheFolder(), temp.path() + "\\temp.cache");
  EXPECT_TRUE(m.DeleteCacheEnabled());
  EXPECT_TRUE(m.DeleteCacheClicked());
  // The button follows what is left in the folder, so a successful deletion disables it.
  EXPECT_FALSE(m.DeleteCacheEnabled());
  EXPECT_FALSE(std::filesystem::exists(temp / "temp.cache/3_ka_D4_960.wav"));
  EXPECT_FALSE(m.DeleteCacheClicked());  // nothing left: no message
}

TEST(Form3Model, VoiceListAndMenu) {
  ScratchFolder banks;
  std::filesystem::create_directory(banks / "a");
  // An entry is a name, a tab and a path. The empty one and the one without a tab are skipped, and
  // text after a second tab is ignored, so B's path is /b. Two of the four entries remain.
  const std::vector<std::string> list = {"A\t" + (banks / "a"), "", "broken", "B\t/b\tx"};

  Form3Model none;
  Form3Texts in = Inputs("");
  in.OtoFolder = banks / "a";
  none.Load(in, {}, false, "/tmp");
  EXPECT_TRUE(none.MenuIsPlaceholder());
  EXPECT_EQ(none.ComboItems(), std::vector<std::string>{banks / "a"});  // named by its path
  // Red marks a voice folder that does not exist; this one was created above.
  EXPECT_FALSE(none.OtoFolderRed());

  Form3Model known;
  known.Load(in, list, false, "/tmp");
  ASSERT_EQ(known.VoiceMenu().size(), 2u);
  EXPECT_EQ(known.ComboIndex(), 0);
  EXPECT_TRUE(known.VoiceMenu()[0].Checked);
  // Choosing an entry moves the folder and the check mark together. /b is not expected to exist,
  // so the folder also turns red.
  known.SelectEntry(1);
  EXPECT_EQ(known.OtoFolder, "/b");
  EXPECT_TRUE(known.OtoFolderRed());
  EXPECT_TRUE(known.VoiceMenu()[1].Checked);
  EXPECT_FALSE(known.VoiceMenu()[0].Checked);

  Form3Model other;
  in.OtoFolder = "/elsewhere";
  other.Load(in, list, false, "/tmp");
  EXPECT_EQ(other.ComboItems().size(), 3u);  // an entry for the folder, no menu item
  EXPECT_EQ(other.VoiceMenu().size(), 2u);
  EXPECT_EQ(other.ComboText(), "/elsewhere");

  other.UseDll = true;
  EXPECT_FALSE(other.ToolControlsEnabled());
}

TEST(Form3Model, ProgramsAndReadMe) {
  ScratchFolder dir;
  // Four empty files separate the two ways to count as a program: a lower-case .exe ending, or the
  // execute permission, which only prog receives. TOOL.EXE and data have neither, and missing.exe
  // shows that the ending alone is not enough without a file.
  WriteBytes(dir / "tool.exe", "");
  WriteBytes(dir / "TOOL.EXE", "");
  WriteBytes(dir / "prog", "");
  WriteBytes(dir / "data", "");
  ::chmod((dir / "prog").c_str(), 0755);
  EXPECT_TRUE(Form3Model::IsExistingExe(dir / "tool.exe"));
  EXPECT_FALSE(Form3Model::IsExistingExe(dir / "TOOL.EXE"));
  EXPECT_TRUE(Form3Model::IsExistingExe(dir / "prog"));
  EXPECT_FALSE(Form3Model::IsExistingExe(dir / "data"));
  EXPECT_FALSE(Form3Model::IsExistingExe(dir / "missing.exe"));
  EXPECT_FALSE(Form3Model::IsExistingExe(""));

  // Without a read me there is nothing unread. Once one exists, it counts as unread until $read
  // holds the current marker; a $read with other text, such as old, makes it unread again.
  EXPECT_FALSE(Form3Model::IsReadmeUnread(dir.path()));
  WriteBytes(dir / "read me.txt", "hello");
  EXPECT_TRUE(Form3Model::IsReadmeUnread(dir.path()));
  WriteBytes(dir / "$read", std::string(kReadmeMarker) + "\r\n");
  EXPECT_FALSE(Form3Model::IsReadmeUnread(dir.path()));
  WriteBytes(dir / "$read", "old\r\n");
  EXPECT_TRUE(Form3Model::IsReadmeUnread(dir.path()));
}

}  // namespace
}  // namespace nesk
