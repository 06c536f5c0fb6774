// Installing voice banks and plug-ins from zip archives that the tests make,
// through the real arcutil.so (copied into each test's program folder).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/BankScan.h"
#include "songdata/Install.h"
#include "songdata/InstallStaging.h"
#include "songdata/Plugins.h"
#include "test_zip.h"
#include "test_write_limit.h"

namespace fs = std::filesystem;

namespace nesk {
namespace {

// ---- Zip fixtures ---------------------------------------------------------------

// Names and texts are written in UTF-8 here and stored in CP932.
using Entry = nesk::testing_zip::ZipEntry;

// The entries are taken by value because their names and contents are converted in place. An
// assertion here ends only this function, so the calling test goes on after a failed write.
void MakeZip(const fs::path& path, std::vector<Entry> entries) {
  for (Entry& en : entries) {
    en.name = Utf8ToCp932(en.name);
    en.data = Utf8ToCp932(en.data);
  }
  ASSERT_TRUE(nesk::testing_zip::WriteZip(path.string(), entries));
}

// Appends the low byte first, as zip headers require, whatever the byte order of the machine:
// 0x04034b50 becomes the bytes 50 4b 03 04.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}

// The usual CRC-32 of zip, computed bit by bit without a table. The register starts with all bits
// set and is inverted at the end.
uint32_t Crc32(const std::string& data) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : data) {
    c ^= b;
    // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
    // polynomial is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A stored zip entry as a bare local header. With `claimed` larger than the
// data, the header lies and the archive ends inside the entry.
std::string LocalEntry(const std::string& name, const std::string& data, uint32_t claimed = 0) {
  // Zero stands for the true size, so this helper cannot make a header that claims zero bytes for
  // an entry with data.
  if (claimed == 0) claimed = static_cast<uint32_t>(data.size());
  std::string s;
  Put32(s, 0x04034b50);
  Put16(s, 10);  // version
  Put16(s, 0);   // flags
  Put16(s, 0);   // stored
  Put32(s, 0);   // time and date
  Put32(s, Crc32(data));
  // The packed and the unpacked size are the same number because a stored entry is not compressed.
  Put32(s, claimed);
  Put32(s, claimed);
  Put16(s, static_cast<uint16_t>(name.size()));
  Put16(s, 0);
  // No central directory follows, so a reader has to walk the local headers one after another.
  return s + name + data;
}

// The result of the read is not checked. A file that could not be read shows up as a text mismatch
// in the calling test, so compare with text that is not empty.
std::string Slurp(const fs::path& p) {
  std::string s;
  ReadWholeFile(p.string(), s);
  return s;
}

// Makes the missing parent folders too, so a test can lay out a whole bank with single calls. The
// text is stored in CP932, like the profiles inside the archives.
void WriteText(const fs::path& p, const std::string& utf8) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(WriteFileAtomic(p.string(), Utf8ToCp932(utf8), nullptr));
}

// Every path below root, as text relative to it.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> paths;
  // Folders are listed as well as files, so an empty folder left behind also changes the set. The
  // iterator does not descend into links to directories.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    paths.insert(fs::relative(it->path(), root).string());
  }
  return paths;
}

// ---- The main window ----------------------------------------------------------

class FakeInstallHost : public InstallHost, public VoicePropertyDialog {
 public:
  void ShowWarningBox(const std::string& text) override { log.push_back("warning|" + text); }
  void ShowMessageBox(const std::string& text) override { log.push_back("message|" + text); }
  InstallAnswer AskOkCancel(const std::string& text) override {
    log.push_back("okcancel|" + text);
    return Next(InstallAnswer::Ok);
  }
  InstallAnswer AskYesNoCancel(const std::string& text, const std::string& title) override {
    log.push_back("yesnocancel|" + title + "|" + text);
    return Next(InstallAnswer::Yes);
  }
  void StartProgress(int32_t min, int32_t max, int32_t slideMs) override {
    log.push_back("progress|" + std::to_string(min) + "|" + std::to_string(max) + "|" +
                  std::to_string(slideMs));
  }
  void UpdateProgress(const std::string& text, int32_t value) override {
    updates.push_back(text + "|" + std::to_string(value));
  }
  void EndProgress() override { log.push_back("end"); }
  void LetEventsThrough() override { ++events; }
  void SetStatusText(const std::string& text) override { log.push_back("status|" + text); }
  // Runs the real plug-in scan and logs its count, so the log tells whether a newly installed
  // plug-in can already be found.
  void InitPlugins() override { log.push_back("plugins|" + std::to_string(ScanPlugins())); }
  VoicePropertyDialog& VoiceProperty() override { return *this; }
  bool ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons) override {
    log.push_back("profile|" + Folder + "|" + Name + "|" + (ShowButtons ? "buttons" : "plain"));
    return false;
  }

  // Takes the queued answers in order. When the queue is empty the fallback agrees, Ok or Yes, so
  // a test that queues nothing still installs to the end.
  InstallAnswer Next(InstallAnswer fallback) {
    if (answers.empty()) return fallback;
    InstallAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // The log's entries of one kind, without the kind.
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& l : log) {
      // Searching from position 0 only makes this a prefix test. Kind "status" turns "status|done"
      // into "done". The entry "end" has no bar and is therefore found only in the log itself.
      if (l.rfind(kind + "|", 0) == 0) out.push_back(l.substr(kind.size() + 1));
    }
    return out;
  }

  std::deque<InstallAnswer> answers;
  std::vector<std::string> log;
  std::vector<std::string> updates;
  int events = 0;
};

class InstallTest : public ::testing::Test {
 protected:
  // Builds a complete program folder for each test. One test also calls this at the start of every
  // case, which works because the old root is removed first.
  void SetUp() override {
    // The test name and the process number keep test programs that run side by side out of each
    // other's folders.
    root_ = fs::temp_directory_path() /
            (std::string("nesk_install_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "voice");
    fs::create_directories(root_ / "plugins");
    fs::create_directories(root_ / "outside");
    // The library is looked for in the program folder, so it has to be copied before the first
    // installation.
    fs::copy_file(fs::path(NESK_BIN_DIR) / "arcutil.so", root_ / "arcutil.so");
    SetProgramFolder(root_.string());
    SetTempDir((root_ / "tmp").string());
    ResetEditorSettings();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes the archive inside root_, so a snapshot of the whole tree that is to be compared later
  // must be taken after this call.
  std::string Zip(const std::vector<Entry>& entries, const std::string& name = "a.zip") {
    fs::path p = root_ / name;
    MakeZip(p, entries);
    return p.string();
  }
  fs::path Voice(const std::string& folder) const { return root_ / "voice" / folder; }

  fs::path root_;
  FakeInstallHost host_;
};

const std::string kCrLf = "\r\n";

// ---- Voice banks ------------------------------------------------------------------

TEST_F(InstallTest, BankFromAContentsFolderWithJapaneseNames) {
  // The keys are written in mixed case and are still recognised. ContentsDir is two levels deep,
  // so both levels have to be stripped from the installed paths while the folder below them is
  // kept.
  const std::string zip = Zip({
      {"install.txt", "TYPE=voiceset\r\nFolder=あいう\r\nContentsDir=中身/声\r\ndescription=優しい声\r\nid=1\r\n"},
      {"中身/声/character.txt", "name=テスト歌手\r\n"},
      {"中身/声/あ.wav", "RIFFa"},
      {"中身/声/下/い.wav", "RIFFi"},
      {"中身/読んで.txt", "not installed"},
      {"other.txt", "not installed"},
  });
  InstallArchive(zip, host_);

  EXPECT_EQ(Slurp(Voice("あいう/あ.wav")), "RIFFa");
  EXPECT_EQ(Slurp(Voice("あいう/下/い.wav")), "RIFFi");
  EXPECT_EQ(Tree(Voice("あいう")),
            (std::set<std::string>{"character.txt", "あ.wav", "下", "下/い.wav"}));
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));  // install.txt, the profile and its folders are gone

  // The question shows the name from character.txt, not the folder name. The range ends at 6, the
  // number of entries in the archive, although only the three below ContentsDir are installed.
  const std::vector<std::string> expected = {
      "okcancel|'テスト歌手'をインストールします\r\n\r\n説明：\r\n優しい声",
      "progress|0|6|300",
      "end",
      "status|\"テスト歌手\"のインストールが完了しました",
      "profile|" + VoiceRootFolder() + "あいう||plain",
  };
  EXPECT_EQ(host_.log, expected);
  // The texts carry the path within the archive, and the value counts installed files, so it ends
  // at 3.
  EXPECT_EQ(host_.updates, (std::vector<std::string>{"インストール中：中身/声/character.txt|1",
                                                     "インストール中：中身/声/あ.wav|2",
                                                     "インストール中：中身/声/下/い.wav|3"}));
  EXPECT_EQ(host_.events, 3);
  EXPECT_EQ(GetInstalledType(), "voiceset");
  EXPECT_EQ(GetInstalledName(), "テスト歌手");
  // The bank list was scanned again.
  bool listed = false;
  // An entry of the bank list starts with the bank's name followed by a tab, and the tab in the
  // prefix keeps a longer name from matching.
  for (const std::string& bank : VoiceBankList()) listed = listed || bank.rfind("テスト歌手\t", 0) == 0;
  EXPECT_TRUE(listed);
}

TEST_F(InstallTest, ExistingBankFolderIsOverwrittenOrNumbered) {
  struct Case {
    InstallAnswer answer;
    const char* folder;  // where the archive lands; "" for nowhere
  };
  const Case cases[] = {
      {InstallAnswer::Yes, "bank"},
      {InstallAnswer::No, "bank1"},
      {InstallAnswer::Cancel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Starts every case from an empty root. The fixture has already run this once for the test, so
    // the first pass merely repeats it.
    SetUp();
    host_ = FakeInstallHost();
    // The name in the old profile is what makes the program ask. It also appears in the question,
    // next to the new bank's name.
    WriteText(Voice("bank/character.txt"), "name=前の歌手\r\n");
    WriteText(Voice("bank/install.txt"), "mine");
    // With bank0 taken, the first free numbered folder is bank1, which the question must offer and
    // the answer No must use.
    fs::create_directories(Voice("bank0"));
    const std::string zip = Zip({
        {"install.txt", "type=voiceset\r\nfolder=bank\r\ndescription=新しい\r\n"},
        {"character.txt", "name=新しい歌手\r\n"},
        {"new.wav", "RIFF"},
    });
    host_.answers = {c.answer};
    InstallArchive(zip, host_);

    const std::vector<std::string> asked = host_.Of("yesnocancel");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "'新しい歌手'のインストール中|インストール先フォルダが存在します\r\n"
              "【フォルダ名】'bank'\r\n【名　　　前】'前の歌手'\r\nここに上書きしますか？\r\n\r\n"
              "「いいえ」を選択すると以下のフォルダ名を変えてインストールします。\r\n【フォルダ名】'bank1'\r\n\r\n"
              "'新しい歌手'の説明：\r\n新しい");
    // The question about overwriting takes the place of the ordinary confirmation, so the user is
    // asked just once.
    EXPECT_TRUE(host_.Of("okcancel").empty());
    if (*c.folder) {
      EXPECT_EQ(Slurp(Voice(c.folder) / "new.wav"), "RIFF");
      EXPECT_EQ(host_.Of("profile"), (std::vector<std::string>{VoiceRootFolder() + c.folder + "||plain"}));
    } else {
      // Cancelling is reported with a message, and the progress panel must not have been started.
      EXPECT_EQ(host_.Of("message"), (std::vector<std::string>{"インストールは中断されました"}));
      EXPECT_TRUE(host_.Of("progress").empty());
      EXPECT_FALSE(fs::exists(Voice("bank/new.wav")));
      EXPECT_FALSE(fs::exists(Voice("bank1")));
    }
    // The installed bank's own install.txt is kept; the archive's is not left.
    EXPECT_EQ(Slurp(Voice("bank/install.txt")), "mine");
    EXPECT_FALSE(fs::exists(Voice("bank/install1.txt")));
    EXPECT_FALSE(fs::exists(Voice("bank1/install.txt")));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
  }
}

TEST_F(InstallTest, ExistingFolderWithoutAProfileNameIsOverwrittenWithoutAsking) {
  // The old folder holds a sample but no character.txt, so there is no name to show. Neither the
  // overwrite question nor the ordinary confirmation appears, and the old sample stays beside the
  // new files.
  WriteText(Voice("bank/old.wav"), "old");
  const std::string zip = Zip({
      {"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
      {"character.txt", "name=歌手\r\n"},
      {"new.wav", "RIFF"},
  });
  InstallArchive(zip, host_);
  EXPECT_EQ(Slurp(Voice("bank/new.wav")), "RIFF");
  EXPECT_EQ(Slurp(Voice("bank/old.wav")), "old");
  EXPECT_TRUE(host_.Of("yesnocancel").empty());
  EXPECT_TRUE(host_.Of("okcancel").empty());
  EXPECT_EQ(host_.Of("status"), (std::vector<std::string>{"\"歌手\"のインストールが完了しました"}));
}

// ---- Plug-ins ------------------------------------------------------------------------

TEST_F(InstallTest, PluginArchiveGoesIntoThePluginFolder) {
  const std::string zip = Zip({
      {"install.txt", "type=editplugin\r\nfolder=myplug\r\ndescription=音符を整えます\r\n"},
      {"plugin.txt", "name=整える\r\nexecute=run.sh\r\n"},
      {"run.sh", "#!/bin/sh\n"},
  });
  // The type editplugin selects the plug-in folder and plugin.txt as the profile. Afterwards the
  // plug-ins are scanned again, and no voice property dialog is opened.
  InstallArchive(zip, host_);
  EXPECT_EQ(Slurp(root_ / "plugins/myplug/run.sh"), "#!/bin/sh\n");
  EXPECT_FALSE(fs::exists(root_ / "plugins/myplug/install.txt"));
  EXPECT_EQ(host_.Of("okcancel"),
            (std::vector<std::string>{"'整える'をインストールします\r\n\r\n説明：\r\n音符を整えます"}));
  EXPECT_EQ(host_.Of("status"), (std::vector<std::string>{"\"整える\"のインストールが完了しました"}));
  EXPECT_EQ(host_.Of("plugins"), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(host_.Of("profile").empty());
  // The part of the list entry before the first tab is the plug-in's name.
  EXPECT_EQ(PluginList[0].substr(0, PluginList[0].find('\t')), "整える");

  // The same archive again: the folder exists, so the question is asked even
  // though the installed plug-in's name is read from its plugin.txt.
  host_ = FakeInstallHost();
  // Answering No puts the second copy in myplug0, because numbering begins at 0 and that folder is
  // free. The scan then finds two plug-ins.
  host_.answers = {InstallAnswer::No};
  InstallArchive(zip, host_);
  EXPECT_EQ(host_.Of("yesnocancel"),
            (std::vector<std::string>{
                "'整える'のインストール中|インストール先フォルダが存在します\r\n"
                "【フォルダ名】'myplug'\r\n【名　　　前】'整える'\r\nここに上書きしますか？\r\n\r\n"
                "「いいえ」を選択すると以下のフォルダ名を変えてインストールします。\r\n【フォルダ名】'myplug0'\r\n\r\n"
                "'整える'の説明：\r\n説明:\r\n音符を整えます"}));
  EXPECT_TRUE(fs::exists(root_ / "plugins/myplug0/run.sh"));
  EXPECT_EQ(host_.Of("plugins"), (std::vector<std::string>{"2"}));
}

TEST_F(InstallTest, PluginFolderWithoutPluginTxtIsStillAskedAbout) {
  // An empty folder is enough for a plug-in to raise the question, and the installed name is shown
  // as ''. A voice bank folder without a name is overwritten without asking.
  fs::create_directories(root_ / "plugins/p");
  const std::string zip = Zip({
      {"install.txt", "type=editplugin\r\nfolder=p\r\n"},
      {"plugin.txt", "NAME=P\r\nexecute=x\r\n"},
  });
  host_.answers = {InstallAnswer::Cancel};
  InstallArchive(zip, host_);
  const std::vector<std::string> asked = host_.Of("yesnocancel");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("【名　　　前】''"), std::string::npos);
  EXPECT_EQ(host_.Of("message"), (std::vector<std::string>{"インストールは中断されました"}));
  EXPECT_FALSE(fs::exists(root_ / "plugins/p/plugin.txt"));
}

// ---- Refusals --------------------------------------------------------------------------

TEST_F(InstallTest, ArchivesWithoutInstallTxt) {
  // The extension decides how a missing install.txt is reported: zip, in either case of letters,
  // gives the long warning and nka a short message. A zip file that does not exist is reported
  // like one without the description.
  const std::vector<Entry> entries = {{"character.txt", "name=x\r\n"}, {"a.wav", "RIFF"}};
  InstallArchive(Zip(entries, "bank.ZIP"), host_);
  InstallArchive(Zip(entries, "bank.nka"), host_);
  InstallArchive((root_ / "missing.zip").string(), host_);
  const std::vector<std::string> expected = {
      "warning|インストール情報が見つかりません。\r\nこのアーカイブはNESK用自動インストールファイルではありません。",
      "message|インストール情報が見つかりません。",
      "warning|インストール情報が見つかりません。\r\nこのアーカイブはNESK用自動インストールファイルではありません。",
  };
  EXPECT_EQ(host_.log, expected);
  EXPECT_TRUE(fs::is_empty(root_ / "voice"));
}

TEST_F(InstallTest, DescriptionsThatCannotBeInstalled) {
  struct Case {
    std::string installTxt;
    std::vector<Entry> more;
    std::string message;
  };
  const std::string invalid = "インストール情報が不正です";
  const std::vector<Entry> profile = {{"character.txt", "name=x\r\n"}};
  // Both type and folder are required. The folder must be one plain name, and ".." is refused
  // anywhere in it, so even "x..y" fails. ContentsDir may have several levels but may not be
  // absolute or contain a parent step.
  const Case cases[] = {
      {"type=voiceset\r\n", profile, invalid},
      {"folder=b\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=a=b\r\n", profile, invalid},  // two "=": the line is ignored
      {"type=voiceset\r\nfolder=..\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=x..y\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=.\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=a/b\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=a\\b\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=C:x\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=/tmp\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=b\r\ncontentsdir=../x\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=b\r\ncontentsdir=a/../../x\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=b\r\ncontentsdir=/etc\r\n", profile, invalid},
      {"type=voiceset\r\nfolder=b\r\ncontentsdir=C:\\x\r\n", profile, invalid},
      {"type=language\r\nfolder=b\r\n", profile, "未対応のインストールタイプです。"},
      {"type=skin\r\nfolder=b\r\n", profile, "未対応のインストールタイプです。"},
      // The message names what is missing.
      {"type=voiceset\r\nfolder=b\r\n", {}, "インストール情報に不備があります\r\nアーカイブに character.txt がありません。"},
      {"type=voiceset\r\nfolder=b\r\n", {{"character.txt", "author=x\r\n"}},
       "インストール情報に不備があります\r\ncharacter.txt に name= の行がありません。"},
      {"type=voiceset\r\nfolder=b\r\ncontentsdir=c\r\n", profile,
       "インストール情報に不備があります\r\nアーカイブに c/character.txt がありません。"},
      {"type=editplugin\r\nfolder=b\r\n", {}, "プラグイン情報が見つかりません"},
      {"type=editplugin\r\nfolder=b\r\n", {{"plugin.txt", "execute=x\r\n"}}, "プラグイン情報が見つかりません"},
  };
  // The folders are not reset between cases. A case that wrote anything would therefore make the
  // emptiness checks fail for itself and for the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installTxt);
    host_ = FakeInstallHost();
    std::vector<Entry> entries = {{"install.txt", c.installTxt}};
    entries.insert(entries.end(), c.more.begin(), c.more.end());
    entries.push_back({"a.wav", "RIFF"});
    InstallArchive(Zip(entries), host_);
    // Comparing the whole log shows that the refusal comes before any question or progress, and
    // that it is reported once.
    EXPECT_EQ(host_.log, (std::vector<std::string>{"message|" + c.message}));
    EXPECT_TRUE(fs::is_empty(root_ / "voice"));
    EXPECT_TRUE(fs::is_empty(root_ / "plugins"));
    EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  }
  // A refused archive leaves no destination behind for a later extraction.
  EXPECT_FALSE(ExtractArchive(host_));
}

TEST_F(InstallTest, FilesLeftByAnEarlierInstallationAreNotRead) {
  // A stale install.txt and profile in the temporary folder must not stand in
  // for the archive's own.
  WriteText(root_ / "tmp/install.txt", "type=voiceset\r\nfolder=stale\r\n");
  // The stale pair together would describe a valid bank called "stale", so reading either the
  // description or the profile from here would change the result.
  WriteText(root_ / "tmp/character.txt", "name=stale\r\n");
  InstallArchive(Zip({{"a.wav", "RIFF"}}, "a.nka"), host_);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"message|インストール情報が見つかりません。"}));

  host_ = FakeInstallHost();
  // This time the archive brings a valid install.txt but no profile, so only the stale
  // character.txt could complete it. The refusal shows that it was not used.
  WriteText(root_ / "tmp/character.txt", "name=stale\r\n");
  InstallArchive(Zip({{"install.txt", "type=voiceset\r\nfolder=b\r\n"}, {"a.wav", "RIFF"}}), host_);
  EXPECT_EQ(host_.log, (std::vector<std::string>{
                           "message|インストール情報に不備があります\r\nアーカイブに character.txt がありません。"}));
  EXPECT_FALSE(fs::exists(Voice("stale")));
  EXPECT_FALSE(fs::exists(Voice("b")));
}

// ---- Hostile archives -------------------------------------------------------------------

TEST_F(InstallTest, HostileEntriesWriteNothingOutsideTheDestination) {
  const std::string outside = (root_ / "outside").string();
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    // True when the entry must stop the whole installation. The hard link case sets it to false
    // because that archive is expected to install.
    bool refused = true;
  };
  const Case cases[] = {
      {"parent", {{"../escape.txt", "bad"}}},
      {"deep parent", {{"ok/../../../escape.txt", "bad"}}},
      {"backslash parent", {{"..\\escape.txt", "bad"}}},
      {"absolute", {{outside + "/abs.txt", "bad"}}},
      {"drive", {{"C:\\drive.txt", "bad"}}},
      {"symlink out and through", {{"lnk", "", Entry::Symlink, outside}, {"lnk/through.txt", "bad"}}},
      {"relative symlink", {{"up", "", Entry::Symlink, "../../outside"}, {"up/through.txt", "bad"}}},
      // Zip keeps no hard links: the entry arrives as an empty file of its own.
      {"hard link", {{"hard", "", Entry::Hardlink, outside + "/secret"}}, false},
  };
  // A known file outside the bank, which must keep both its text and its single directory entry in
  // every case.
  WriteText(root_ / "outside/secret", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_ = FakeInstallHost();
    fs::remove_all(Voice("bank"));
    std::vector<Entry> entries = {{"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
                                  {"character.txt", "name=歌手\r\n"}};
    // The entries under test stand between sound ones, so files have been accepted before them and
    // a.wav would still follow.
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    entries.push_back({"a.wav", "RIFF"});
    const std::string zip = Zip(entries);
    // Taken after the archive is written, since the archive itself lies below root_ and would
    // otherwise count as a difference.
    std::set<std::string> before = Tree(root_);

    InstallArchive(zip, host_);

    std::set<std::string> after;
    for (const std::string& p : Tree(root_)) {
      // For a refused case the bank's own paths are left out of this set and checked separately
      // below, so a difference here means that something was written elsewhere.
      if (p.rfind("voice/bank", 0) != 0 || !c.refused) after.insert(p);
    }
    EXPECT_EQ(Slurp(root_ / "outside/secret"), "secret");
    // A count of 2 would mean that the installation had made another name for the outside file,
    // through which its contents could later be changed.
    EXPECT_EQ(fs::hard_link_count(root_ / "outside/secret"), 1u);
    if (!c.refused) {
      EXPECT_EQ(Slurp(Voice("bank/a.wav")), "RIFF");
      EXPECT_EQ(host_.Of("status").size(), 1u);
      continue;
    }
    // A refused entry installs nothing at all: no half bank.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(Voice("bank")));
    // The refusal is reported instead of the completion text.
    const std::vector<std::string> warnings = host_.Of("warning");
    ASSERT_EQ(warnings.size(), 1u);
    // Only the beginning is compared, because the lines after it give the particular reason.
    EXPECT_EQ(warnings[0].rfind("アーカイブの展開に失敗しました。\r\n", 0), 0u) << warnings[0];
    EXPECT_TRUE(host_.Of("status").empty());
    EXPECT_TRUE(host_.Of("profile").empty());
  }
}

TEST_F(InstallTest, ALinkAlreadyInTheDestinationIsNotFollowed) {
  WriteText(Voice("bank/character.txt"), "name=前\r\n");
  // The link has the same name as a folder in the archive, so following it would put sub/a.wav
  // into the outside folder.
  fs::create_directory_symlink(root_ / "outside", Voice("bank/sub"));
  const std::string zip = Zip({{"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
                               {"character.txt", "name=歌手\r\n"},
                               {"sub/a.wav", "bad"}});
  host_.answers = {InstallAnswer::Yes};
  InstallArchive(zip, host_);
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  // The archive's folder takes the link's place inside the bank.
  EXPECT_EQ(host_.Of("status").size(), 1u);
  EXPECT_FALSE(fs::is_symlink(Voice("bank/sub")));
  EXPECT_EQ(Slurp(Voice("bank/sub/a.wav")), "bad");
}

TEST_F(InstallTest, AnEntryClaimingAHugeSizeFailsInside) {
  // A zip whose install.txt and profile are sound, followed by an entry that
  // claims 2 GB but ends after a few bytes.
  std::string head = LocalEntry("install.txt", "type=voiceset\r\nfolder=bank\r\n");
  head += LocalEntry("character.txt", "name=x\r\n");
  // Ten bytes of data stand under a header that claims 0x7fffffff, which is 2147483647 bytes.
  head += LocalEntry("big.bin", "0123456789", 0x7fffffff);
  const fs::path zip = root_ / "big.zip";
  // Written directly and not with Zip, because the archive writer would record the true sizes.
  ASSERT_TRUE(WriteFileAtomic(zip.string(), head, nullptr));
  std::set<std::string> before = Tree(root_);

  InstallArchive(zip.string(), host_);

  std::set<std::string> after;
  for (const std::string& p : Tree(root_)) {
    if (p.rfind("voice/bank", 0) != 0) after.insert(p);
  }
  EXPECT_EQ(after, before);
  // If the file exists at all it may hold at most the ten bytes really present, so the claimed
  // size must not be used to create it.
  EXPECT_LE(fs::exists(Voice("bank/big.bin")) ? fs::file_size(Voice("bank/big.bin")) : 0u, 10u);
  EXPECT_EQ(host_.Of("warning").size(), 1u);
  EXPECT_TRUE(host_.Of("status").empty());
}

}  // namespace
}  // namespace nesk

namespace nesk {
namespace {

// Two limits are checked: the unpacked size may be at most 200 times the packed size, and it must
// fit in the free space. With 1000 bytes packed, 200000 pass and 200001 are refused. Sizes in the
// messages are rounded up, so 200001 bytes read 196 KB, and 8 MB plus one byte reads 9 MB. A
// packed size of zero is exempt from the ratio.
TEST(ArchiveSize, RefusedWhenAbsurdlyPackedOrLargerThanTheFreeSpace) {
  struct Case {
    uint64_t packed, unpacked, available;
    const char* refusal;  // "" when it may be extracted
  } cases[] = {
      {1000, 200000, 1000000, ""},  // exactly the ratio allowed
      {1000, 200001, 1000000, "展開後のサイズ（196 KB）が圧縮されたサイズ（1 KB）の200倍を超えるため、インストールしません。"},
      {3u << 20, 3ull << 30, 1ull << 40, "展開後のサイズ（3072 MB）が圧縮されたサイズ（3 MB）の200倍を超えるため、インストールしません。"},
      {0, 10, 1000000, ""},  // an empty archive's entries cannot make much
      {5u << 20, 8u << 20, 8u << 20, ""},  // fits exactly
      {5u << 20, (8u << 20) + 1, 8u << 20, "展開に必要な空き容量がありません（必要 9 MB、空き 8 MB）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.packed) + " " + std::to_string(c.unpacked));
    EXPECT_EQ(ArchiveSizeRefusal(c.packed, c.unpacked, c.available), c.refusal);
  }
}

// Pseudo-random bytes: data that does not compress.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  // The start value must not be zero, because these shifts and exclusive-ors would then give zeros
  // for ever. It is fixed, so every run gets the same bytes, and a shorter result is the beginning
  // of a longer one.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

using testing_limit::WriteLimit;

TEST_F(InstallTest, AFailedInstallationLeavesTheOldBankAsItWas) {
  const std::string head = "type=voiceset\r\nfolder=bank\r\n";
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    // The limit makes a write fail part-way through without a disk that is really full. It is
    // applied only around the installation.
    size_t write_limit;  // 0: none
    const char* warning;  // how the warning begins
  } cases[] = {
      // 3 MB of zeros packed into a few kilobytes.
      {"zip bomb", {{"zeros.bin", std::string(3u << 20, '\0')}}, 0, "展開後のサイズ（"},
      // The disk fills up half-way: the second sample does not fit.
      {"full disk", {{"one.wav", Noise(300000)}, {"two.wav", Noise(700000)}}, 500000,
       "アーカイブの展開に失敗しました。"},
      {"refused entry", {{"fine.wav", "RIFF"}, {"../escape.wav", "bad"}}, 0, "アーカイブの展開に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_ = FakeInstallHost();
    // The old bank is rebuilt for each case, so a failure in one case cannot pass its damage on to
    // the next.
    fs::remove_all(Voice("bank"));
    WriteText(Voice("bank/character.txt"), "name=前の歌手\r\n");
    WriteText(Voice("bank/a.wav"), "the old sample");
    std::vector<Entry> entries = {{"install.txt", head}, {"character.txt", "name=新しい歌手\r\n"}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    // Has the name of an old sample but different text, so a partial overwrite would show in the
    // contents even when the list of files is unchanged.
    entries.push_back({"a.wav", "a new sample"});
    const std::string zip = Zip(entries);
    const std::set<std::string> before = Tree(root_);
    host_.answers = {InstallAnswer::Yes};
    if (c.write_limit) {
      // The limit object lives only in this block, so the checks after it run without the
      // restriction.
      WriteLimit limit(c.write_limit);
      InstallArchive(zip, host_);
    } else {
      InstallArchive(zip, host_);
    }
    const std::vector<std::string> warnings = host_.Of("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
    EXPECT_TRUE(host_.Of("status").empty());
    // The old bank whole, and nothing else left anywhere.
    EXPECT_EQ(Tree(root_), before);
    EXPECT_EQ(Slurp(Voice("bank/a.wav")), "the old sample");
  }
}

TEST_F(InstallTest, AnOverwriteKeepsTheFilesTheArchiveDoesNotBring) {
  WriteText(Voice("bank/character.txt"), "name=前の歌手\r\n");
  WriteText(Voice("bank/a.wav"), "old a");
  // A file in a subfolder that the archive also writes to, so the two subfolders have to be merged
  // and not exchanged as a whole.
  WriteText(Voice("bank/sub/a.frq"), "the user's table");
  const std::string zip = Zip({{"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
                               {"character.txt", "name=新しい歌手\r\n"},
                               {"a.wav", "new a"},
                               {"sub/b.wav", "new b"}});
  host_.answers = {InstallAnswer::Yes};
  InstallArchive(zip, host_);
  EXPECT_EQ(host_.Of("status").size(), 1u);
  EXPECT_EQ(Slurp(Voice("bank/a.wav")), "new a");
  EXPECT_EQ(Slurp(Voice("bank/sub/b.wav")), "new b");
  EXPECT_EQ(Slurp(Voice("bank/sub/a.frq")), "the user's table");
  // No staging folder is left beside the bank.
  std::set<std::string> voice;
  // The directory iterator also returns names that begin with a dot, so a hidden staging folder
  // would be seen here.
  for (const auto& e : fs::directory_iterator(root_ / "voice")) voice.insert(e.path().filename().string());
  EXPECT_EQ(voice, std::set<std::string>{"bank"});
}

TEST_F(InstallTest, AnOverwriteKeepsTheLinksOfTheOldBankAsLinks) {
  WriteText(Voice("bank/character.txt"), "name=前の歌手\r\n");
  WriteText(Voice("bank/keep.wav"), "the user's recording");
  // The links cover three forms: to a file beside them, to a folder outside the bank and from a
  // subfolder upwards. All are relative, so they keep their meaning only if their text is carried
  // over unchanged.
  fs::create_symlink("keep.wav", Voice("bank/alias.wav"));
  WriteText(Voice("shared/x.wav"), "shared sample");
  fs::create_directory_symlink("../shared", Voice("bank/samples"));
  WriteText(Voice("bank/sub/own.frq"), "table");
  fs::create_symlink("../keep.wav", Voice("bank/sub/up.wav"));
  const std::string zip = Zip({{"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
                               {"character.txt", "name=新しい歌手\r\n"},
                               {"new.wav", "new"}});
  host_.answers = {InstallAnswer::Yes};
  InstallArchive(zip, host_);
  EXPECT_EQ(host_.Of("status").size(), 1u);
  EXPECT_EQ(Slurp(Voice("bank/new.wav")), "new");
  EXPECT_FALSE(fs::is_symlink(Voice("bank/keep.wav")));
  EXPECT_EQ(Slurp(Voice("bank/keep.wav")), "the user's recording");
  const struct {
    const char* link;
    const char* target;
  } links[] = {{"alias.wav", "keep.wav"}, {"samples", "../shared"}, {"sub/up.wav", "../keep.wav"}};
  for (const auto& l : links) {
    ASSERT_TRUE(fs::is_symlink(Voice("bank") / l.link)) << l.link;
    // Compares the stored text of the link, not the file it leads to, so a link rewritten as an
    // absolute path would fail.
    EXPECT_EQ(fs::read_symlink(Voice("bank") / l.link), l.target) << l.link;
  }
  EXPECT_EQ(Slurp(Voice("bank/sub/own.frq")), "table");
  // The shared folder must be untouched: carrying the link over may neither move the files it
  // leads to nor add any to it.
  EXPECT_EQ(Tree(Voice("shared")), std::set<std::string>{"x.wav"});
  EXPECT_EQ(Slurp(Voice("shared/x.wav")), "shared sample");
}

// The finished folder must have mode 0777 less the umask: 0755 for 022 and 0770 for 007. This
// holds whether the bank is new or replaces one, so a narrower mode used while staging must not
// remain.
TEST_F(InstallTest, AnInstalledBankHasTheModeOfANewFolder) {
  struct Case {
    mode_t umask;
    bool over_an_old_bank;
  } cases[] = {{022, false}, {022, true}, {007, false}, {007, true}};
  const std::string zip = Zip({{"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
                               {"character.txt", "name=歌手\r\n"},
                               {"a.wav", "RIFF"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.umask << (c.over_an_old_bank ? " over" : " new"));
    fs::remove_all(Voice("bank"));
    // Made before the umask is changed, so the old folder's mode does not depend on the case and
    // cannot supply the expected value by being copied.
    if (c.over_an_old_bank) WriteText(Voice("bank/character.txt"), "");
    // The umask belongs to the whole process, so it is put back right after the installation.
    const mode_t saved = ::umask(c.umask);
    InstallArchive(zip, host_);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(lstat(Voice("bank").c_str(), &st), 0);
    // The mask 07777 also covers the set-id and sticky bits, so an extra one of these would fail
    // the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~c.umask);
    EXPECT_EQ(Slurp(Voice("bank/a.wav")), "RIFF");
  }
}

// An update whose bank has a file where the old one had a folder, and an
// update of a plug-in (whose folder no scan ever mends): each installs, and
// nothing is left hidden beside it.
TEST_F(InstallTest, AnUpdateOverAnOldFolderLeavesOnlyTheNewOne) {
  struct Case {
    const char* what;
    const char* parent;
    std::vector<std::pair<std::string, std::string>> old_files;  // in parent/<folder>, text
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> expected;  // in parent/<folder>, text
  } cases[] = {
      {"a bank giving an old folder's name to a file", "voice",
       {{"character.txt", "name=前の歌手\r\n"}, {"sub/x.wav", "old x"}},
       {{"install.txt", "type=voiceset\r\nfolder=bank\r\n"}, {"character.txt", "name=歌手\r\n"}, {"sub", "a file now"}},
       {{"sub", "a file now"}}},
      {"a plug-in", "plugins",
       {{"plugin.txt", "name=古い\r\nexecute=run.sh\r\n"}, {"old.txt", "kept"}},
       {{"install.txt", "type=editplugin\r\nfolder=bank\r\n"}, {"plugin.txt", "name=新しい\r\nexecute=run.sh\r\n"},
        {"run.sh", "#!/bin/sh\n"}},
       {{"run.sh", "#!/bin/sh\n"}, {"old.txt", "kept"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_ = FakeInstallHost();
    const fs::path parent = root_ / c.parent;
    // Removes the voice or plug-in folder itself; WriteText creates it again together with the old
    // files.
    fs::remove_all(parent);
    for (const auto& [name, text] : c.old_files) WriteText(parent / "bank" / name, text);
    const std::string zip = Zip(c.entries);
    host_.answers = {InstallAnswer::Yes};
    InstallArchive(zip, host_);
    // The first warning is read only when the check fails, and then the list has at least one
    // element.
    EXPECT_TRUE(host_.Of("warning").empty()) << host_.Of("warning")[0];
    EXPECT_EQ(host_.Of("status").size(), 1u);
    // For the bank, sub was a folder holding x.wav and must now be a plain file, so the new entry
    // wins over the old folder. For the plug-in, old.txt has to survive the update.
    for (const auto& [name, text] : c.expected) EXPECT_EQ(Slurp(parent / "bank" / name), text) << name;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(parent)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"bank"});
  }
}

// The swap over an old folder leaves the new one alone in the parent at
// once, before any scan could mend what it left.
TEST_F(InstallTest, ACommitOverAnOldFolderLeavesNothingBesideIt) {
  for (bool old_folder : {true, false}) {
    SCOPED_TRACE(old_folder ? "over an old folder" : "a new folder");
    fs::remove_all(root_ / "plugins");
    fs::create_directories(root_ / "plugins");
    if (old_folder) WriteText(root_ / "plugins/p/old.txt", "old");
    // Reads the folder anew on each call, because it is needed both before and after the staging
    // object is destroyed.
    auto names = [&] {
      std::set<std::string> found;
      for (const auto& e : fs::directory_iterator(root_ / "plugins")) found.insert(e.path().filename().string());
      return found;
    };
    {
      // The order of use is to construct, check that Path is not empty, write the new files below
      // Path and then Commit. The block ends the object's life so that its cleanup can be checked
      // as well.
      InstallStaging staging((root_ / "plugins").string(), "p");
      ASSERT_FALSE(staging.Path().empty());
      WriteText(fs::path(staging.Path()) / "new.txt", "new");
      std::string error;
      ASSERT_TRUE(staging.Commit(&error)) << error;
      // Checked while the staging object still exists, so the tidy result has to come from Commit
      // and not from the destructor.
      EXPECT_EQ(names(), std::set<std::string>{"p"});
    }
    EXPECT_EQ(names(), std::set<std::string>{"p"});
    EXPECT_EQ(Slurp(root_ / "plugins/p/new.txt"), "new");
    // The old file is carried into the new folder when there was an old one, so its presence must
    // equal old_folder.
    EXPECT_EQ(fs::exists(root_ / "plugins/p/old.txt"), old_folder);
  }
}

// Two editors install one archive at the same moment, with one temporary
// folder or with one each: both installations are made whole, one after the
// other, and neither is told the archive holds no installation.
TEST_F(InstallTest, TwoInstallationsOfOneArchiveAtOnceBothSucceed) {
  const std::string zip = Zip({{"install.txt", "type=voiceset\r\nfolder=bank\r\n"},
                               {"character.txt", "name=歌手\r\n"},
                               {"a.wav", Noise(300000)},
                               {"b.wav", Noise(200000)}});
  // What one installation alone makes.
  InstallArchive(zip, host_);
  // MakeZip converts the contents, so the archive does not hold the raw Noise bytes. The reference
  // is therefore what a single installation produced.
  const std::string a_alone = Slurp(Voice("bank/a.wav"));
  ASSERT_GT(a_alone.size(), 100000u);
  // Many rounds are run because the outcome depends on how the two processes happen to overlap,
  // and one round might miss a bad order.
  for (bool one_temp : {true, false}) {
    for (int round = 0; round < 32; ++round) {
      SCOPED_TRACE(::testing::Message() << (one_temp ? "one temporary folder" : "one each") << ", round " << round);
      fs::remove_all(root_ / "voice");
      fs::create_directories(root_ / "voice");
      pid_t editors[2];
      for (int k = 0; k < 2; ++k) {
        // Separate processes are used because the temporary folder is set for a whole process, and
        // so that each child works with its own copy of the program's state.
        editors[k] = fork();
        ASSERT_GE(editors[k], 0);
        if (editors[k] == 0) {
          const fs::path temp = root_ / (one_temp ? "tmp" : "tmp" + std::to_string(k));
          fs::create_directories(temp);
          SetTempDir(temp.string());
          // The host has no queued answers, so an editor that finds the bank already installed
          // answers Yes and overwrites it.
          FakeInstallHost h;
          InstallArchive(zip, h);
          const bool done = h.Of("status").size() == 1 && h.Of("warning").empty() && h.Of("message").empty();
          if (!done)
            for (const std::string& line : h.log) std::fprintf(stderr, "editor %d: %s\n", k, line.c_str());
          // Leaves the child at once, without returning into the test runner or running the
          // fixture's TearDown, which would remove the folders the other processes still use.
          _exit(done ? 0 : 1);
        }
      }
      for (pid_t editor : editors) {
        int status = -1;
        // Both children are waited for before the folder is examined and before the next round
        // removes it.
        ASSERT_EQ(waitpid(editor, &status, 0), editor);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      EXPECT_EQ(Tree(Voice("bank")), (std::set<std::string>{"a.wav", "b.wav", "character.txt"}));
      // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes of
      // sample data.
      EXPECT_TRUE(Slurp(Voice("bank/a.wav")) == a_alone);
      std::set<std::string> voice;
      for (const auto& e : fs::directory_iterator(root_ / "voice")) voice.insert(e.path().filename().string());
      EXPECT_EQ(voice, std::set<std::string>{"bank"});
    }
  }
}

// What a crash part-way through an installation can leave beside the bank,
// and what the next scan of the voice root makes of it.
TEST_F(InstallTest, WhatACrashMidInstallLeftIsMendedAtTheNextScan) {
  // When the bank is missing, the folder moved aside is put back. When the bank is present it is
  // kept, and both kinds of hidden leftover are removed, whether they hold old or half-extracted
  // files.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // folder/name, text
    const char* bank;  // a.wav of the bank afterwards
  } cases[] = {
      {"between moving the old bank aside and moving the new one in",
       {{".bank.nesk-oldAb12Cd/a.wav", "old"}, {".bank.nesk-installEf34Gh/a.wav", "new"}},
       "old"},
      {"after the swap", {{"bank/a.wav", "new"}, {".bank.nesk-installEf34Gh/a.wav", "old"}}, "new"},
      {"after moving the new one in", {{"bank/a.wav", "new"}, {".bank.nesk-oldAb12Cd/a.wav", "old"}}, "new"},
      {"while extracting", {{"bank/a.wav", "old"}, {".bank.nesk-installEf34Gh/a.wav", "half"}}, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "voice");
    fs::create_directories(root_ / "voice");
    {
      // An installation at work in this editor keeps its staging folder.
      InstallStaging live((root_ / "voice").string(), "bank");
      ASSERT_FALSE(live.Path().empty());
      for (const auto& [path, text] : c.files) WriteText(Voice(path), text);
      WriteText(Voice("other/a.wav"), "other");
      WriteText(Voice("plain.old/a.wav"), "a bank with a dotted name");
      // Banks whose visible names end as the hidden folders' names do.
      WriteText(Voice("song.nesk-installAb12Cd/a.wav"), "a bank named like a staging folder");
      WriteText(Voice("song.nesk-oldAb12Cd/a.wav"), "a bank named like an old one moved aside");
      // The scan has to tell the live staging folder from an abandoned one for the same bank,
      // although both lie hidden in the voice folder.
      ScanVoiceBanks();
      EXPECT_TRUE(fs::is_directory(live.Path()));
    }
    EXPECT_EQ(Slurp(Voice("bank/a.wav")), c.bank);
    std::set<std::string> voice;
    for (const auto& e : fs::directory_iterator(root_ / "voice")) voice.insert(e.path().filename().string());
    // Read after the live object is gone, so its folder must have disappeared as well. The two
    // song banks remain because their names do not begin with a dot.
    EXPECT_EQ(voice, (std::set<std::string>{"bank", "other", "plain.old", "song.nesk-installAb12Cd",
                                            "song.nesk-oldAb12Cd"}));
    // The list was made while the live staging folder still existed, so a count of 5 also shows
    // that this folder was not taken for a bank.
    EXPECT_EQ(VoiceBankList().size(), 5u);
  }
}

// An installation that starts before any scan first mends what a crash left
// in its parent: the old bank a crash left moved aside comes back and gives
// the new installation the files its archive does not bring.
TEST_F(InstallTest, AnInstallationMendsWhatACrashLeftBeforeItStarts) {
  // There is no folder called bank, only the one moved aside, as after a crash between the two
  // moves of a swap.
  WriteText(Voice(".bank.nesk-oldAb12Cd/a.wav"), "old");
  WriteText(Voice(".bank.nesk-oldAb12Cd/b.wav"), "old b");
  {
    InstallStaging staging((root_ / "voice").string(), "bank");
    ASSERT_FALSE(staging.Path().empty());
    // Only a.wav is new. The final b.wav can come only from the restored bank, which shows that
    // the mending happened before the old files were carried over.
    WriteText(fs::path(staging.Path()) / "a.wav", "new");
    std::string error;
    ASSERT_TRUE(staging.Commit(&error)) << error;
  }
  // The whole tree is compared, so a hidden folder that was neither restored nor removed would
  // fail the test.
  EXPECT_EQ(Tree(root_ / "voice"), (std::set<std::string>{"bank", "bank/a.wav", "bank/b.wav"}));
  EXPECT_EQ(Slurp(Voice("bank/a.wav")), "new");
  EXPECT_EQ(Slurp(Voice("bank/b.wav")), "old b");
}

}  // namespace
}  // namespace nesk
