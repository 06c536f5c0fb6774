#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "voice_bank_test_util.h"
#include "services/EditorSettings.h"
#include "services/StringMap.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"

namespace nesk {
namespace {

using test::FakeVoiceBankHost;
using test::FixtureBank;
using test::ScratchDir;
using test::WriteBytes;
using test::WriteCp932Lines;

class OtoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    SetVoiceBankHost(&host_);
    report_ = LoadOtoIni(FixtureBank());
    LoadPrefixMap(FixtureBank());
  }
  void TearDown() override {
    SetVoiceBankHost(nullptr);
    ClearVoiceData();
    ResetEditorSettings();
  }
  FakeVoiceBankHost host_;
  std::string report_;
};

TEST(OtoHash, CodesAreCp932CharactersFromTheLast) {
  EXPECT_EQ(OtoHash(""), 0);
  EXPECT_EQ(OtoHash("ab"), 3 * 'b' + 'a');
  EXPECT_EQ(OtoHash("あ"), 0x82A0 % kOtoIndexSlots);
  // A character CP932 cannot hold counts as "?".
  EXPECT_EQ(OtoHash("한"), OtoHash("?"));
  for (const char* key : {"_あ.wav", "- か↑", "強\\b.wav", "ｱｲｳ", "long key with many characters"}) {
    EXPECT_EQ(OtoHash(key), MapHashKey(key)) << key;
  }
  EXPECT_EQ(OtoHashNext(20050), (20050 + 2843) % 20051);
}

TEST_F(OtoFixture, EntriesKeepLoadingOrderWithSubFoldersAfterTheMainFile) {
  const std::vector<std::string> expected = {
      "_あ.wav\tあ\t100\t80\t-300\t60\t20",
      "_あ.wav\t- あ\t50\t60\t200\t30\t10",
      "_い.wav\tい\t100\t0\t-300\t60\t20",
      "_う.wav\t\t100\t80\t-300\t60\t20",
      "_え.wav\tあ\t10\t80\t-300\t60\t20",
      "_お.wav\tお",
      "_か.wav",
      "..\\evil.wav\tevil\t1\t2\t3\t4\t5",
      "_か↑.wav\tか↑\t1\t2\t3\t55\t5",
      "_き.wav\tpき\t1\t2\t3\t44\t5",
      "強\\a.wav\tmain-sub\t5\t6\t7\t8\t9",
      "wavs\\c.wav\t",
      "wavs\\d.WAV\t",
      "強\\a.wav\tあ\t1\t2\t3\t4\t5",
      "強\\b.wav\t強び\t10\t100\t-200\t70\t30",
  };
  EXPECT_EQ(CurrentOtoTable().Entries(), expected);
}

TEST_F(OtoFixture, FindOtoEntry) {
  struct Case {
    const char* name;
    const char* found;   // the name handed back; nullptr: nothing found
    const char* offset;  // field 2 of the hit
  };
  const Case cases[] = {
      {"あ", "_あ", "100"},         // duplicate alias: the first loaded wins over main and sub-folder
      {"- あ", "_あ", "50"},        // second entry of the same file, by its own alias
      {"_う", "_う", "100"},        // empty alias: found by file name
      {"_う.wav", nullptr, ""},     // the name with its extension is no key
      {"お", nullptr, ""},          // alias without further values: no TAB after it
      {"_お", "_お", ""},           // ... but found by its file name
      {"_か", nullptr, ""},         // nothing after "=": no key
      {"強\\b", "強\\b", "10"},     // sub-folder entry by folder, backslash and file name
      {"強び", "強\\b", "10"},
      {"main-sub", "強\\a", "5"},  // the main oto.ini may name a sample in a sub-folder
      {"強\\a", "強\\a", "5"},     // ... which is then found before the sub-folder's own line
      {"wavs\\c", nullptr, ""},     // samples of a folder without oto.ini carry no key
      {"evil", nullptr, ""},        // a sample name leading outside the folder is never handed out
      {"..\\evil", nullptr, ""},
      {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    std::vector<std::string> fields = FindOtoEntry(name);
    if (c.found) {
      ASSERT_EQ(fields.size(), 8u) << c.name;
      EXPECT_EQ(name, c.found) << c.name;
      EXPECT_EQ(fields[2], c.offset) << c.name;
      EXPECT_EQ(fields[7], "") << c.name;
    } else {
      EXPECT_EQ(fields, std::vector<std::string>(7)) << c.name;
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST_F(OtoFixture, ReportAndStatusGoToTheHost) {
  EXPECT_NE(report_.find("警告：\"_い.wav\"の固定範囲がゼロです。\r\n"), std::string::npos);
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0], report_);
  ASSERT_FALSE(host_.status.empty());
  EXPECT_EQ(host_.status.front(), "loading oto.ini...");
  EXPECT_EQ(host_.status.back(), "");
  auto has = [&](const std::string& s) {
    return std::find(host_.status.begin(), host_.status.end(), s) != host_.status.end();
  };
  EXPECT_TRUE(has("loading oto.ini(10)"));
  EXPECT_TRUE(has("please wait..."));
  EXPECT_TRUE(has("loading 強\\oto.ini..."));
  EXPECT_TRUE(has("loading 強\\oto.ini(14)"));

  // Ticking "show no more" keeps the next load quiet; clearing it shows it again.
  OtoReportClosed(true);
  EXPECT_TRUE(EditorSettings().NoOtoReport);
  LoadOtoIni(FixtureBank());
  EXPECT_EQ(host_.reports.size(), 1u);
  OtoReportClosed(false);
  EXPECT_FALSE(EditorSettings().NoOtoReport);
  LoadOtoIni(FixtureBank());
  EXPECT_EQ(host_.reports.size(), 2u);
}

TEST(CheckOtoEntry, ReportLines) {
  struct Case {
    const char* entry;
    const char* report;
  };
  const Case cases[] = {
      {"a.wav\tあ\t1\t2\t3\t4", ""},  // fewer than seven fields
      {"a.wav\tあ\t\t\t\t\t", "情報：\"a.wav\"は未設定です。\r\n"},
      {"a.wav\tあ\t0\t0\t0\t0\t0", "警告：\"a.wav\"の固定範囲がゼロです。\r\n"},
      {"a.wav\tあ\t0\t0.0\t0\t0\t0", ""},
      {"a.wav\tあ\t0\t100\t0\t50\t60", "情報：\"a.wav\"は先行発声よりオーバーラップが長い。\r\n"},
      {"a.wav\tあ\t0\t40\t0\t50\t10", "情報：\"a.wav\"は先行発声が固定範囲の外にあります。\r\n"},
      {"a.wav\tあ\t0\t0\t0\t50\t60",
       "警告：\"a.wav\"の固定範囲がゼロです。\r\n"
       "情報：\"a.wav\"は先行発声よりオーバーラップが長い。\r\n"
       "情報：\"a.wav\"は先行発声が固定範囲の外にあります。\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckOtoEntry(c.entry), c.report) << c.entry;
}

TEST_F(OtoFixture, AliasOfFile) {
  EXPECT_EQ(AliasOfFile("_あ"), "あ");
  EXPECT_EQ(AliasOfFile("_う"), "_う");
  EXPECT_EQ(AliasOfFile("強\\b"), "強び");
  EXPECT_EQ(AliasOfFile("missing"), "missing");
}

TEST(OtoLoad, AliasOfFileIsDecidedByTheFirstEntryOfTheFile) {
  ScratchDir dir;
  WriteBytes(dir / "oto.ini",
             "x.wav=\r\nx.wav=xa,1,2,3,4,5\r\ny.aiff=ya,1,2,3,4,5\r\ny.wav=yw,1,2,3,4,5\r\n");
  OtoTable table;
  table.Load(dir.str(), nullptr);
  EXPECT_EQ(table.AliasOfFile("x"), "x");  // an entry without values still decides
  EXPECT_EQ(table.AliasOfFile("y"), "ya");
  EXPECT_EQ(table.AliasOfFile("x.wav"), "x.wav");
}

TEST_F(OtoFixture, NoteTimingFromTheNoteOrTheBank) {
  struct Case {
    const char* data;
    const char* lyric;
    float pre, ovl;
  };
  // The bank gives あ pre-utterance 60 and overlap 20.
  const Case cases[] = {
      {"", "あ", 60, 20},
      {"50\t100", "あ", 50, 20},
      {":30:200", "あ", 30, 15},  // overlap from the note, both halved
      {"::0", "あ", 120, 40},
      {"70:10", "あ", 70, 10},
      {"70:10:100", "ない", 70, 10},
      {"50:50", "R", 0, 0},
      {"50:50", " r ", 0, 0},
      {"", "ない", 0, 0},
  };
  for (const Case& c : cases) {
    float pre = -1, ovl = -1;
    GetPreOverlap(c.data, 0, c.lyric, pre, ovl);
    EXPECT_FLOAT_EQ(pre, c.pre) << c.data << " " << c.lyric;
    EXPECT_FLOAT_EQ(ovl, c.ovl) << c.data << " " << c.lyric;
  }
}

TEST_F(OtoFixture, NoteEntryGoesThroughThePrefixMap) {
  struct Case {
    int32_t note;
    const char* lyric;
    bool checkVoiceFile;
    float pre;
    const char* sample;
  };
  const Case cases[] = {
      {36, "か", false, 55, "_か↑.wav"},  // C4 adds the suffix ↑
      {38, "き", false, 44, "_き.wav"},   // D4 adds the prefix p
      {36, "?か", false, 0, ""},          // "?" skips the map; plain か has no key
      {36, "あ", false, 0, ""},           // あ↑ is no alias
      {36, "あ", true, 60, "_あ.wav"},    // ... the plain lyric is tried when CheckVoiceFile is on
      {35, "か", false, 0, ""},           // B3 is not mapped
  };
  for (const Case& c : cases) {
    EditorSettings().CheckVoiceFile = c.checkVoiceFile;
    float pre = -1, ovl = -1;
    std::vector<std::string> e = GetNoteOtoEntry(c.note, c.lyric, pre, ovl);
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0], c.sample) << c.lyric;
    EXPECT_FLOAT_EQ(pre, c.pre) << c.lyric;
  }
}

TEST(OtoLoad, FolderWithoutOtoIniListsWavesElseAiffs) {
  ScratchDir dir;
  WriteBytes(dir / "b.aiff", "");
  WriteBytes(dir / "a.AIFF", "");
  WriteBytes(dir / "w/z.wav", "");
  WriteBytes(dir / "w/y.aiff", "");
  OtoTable table;
  table.Load(dir.str(), nullptr);
  EXPECT_EQ(table.Entries(), (std::vector<std::string>{"a.AIFF\t", "b.aiff\t", "w\\z.wav\t"}));

  OtoTable empty;
  empty.Load(dir / "missing", nullptr);
  EXPECT_TRUE(empty.IsEmpty());
  std::string name = "a";
  EXPECT_EQ(empty.Find(name), std::vector<std::string>(7));
}

TEST(OtoLoad, LineEndsOtherThanCrLfStillSplitLines) {
  ScratchDir dir;
  WriteBytes(dir / "oto.ini", "a.wav=a,1,2,3,4,5\nb.wav=b,1,2,3,4,5\rc.wav=c,1,2,3,4,5");
  OtoTable table;
  table.Load(dir.str(), nullptr);
  ASSERT_EQ(table.Entries().size(), 3u);
  std::string name = "c";
  EXPECT_EQ(table.Find(name)[0], "c.wav");
}

TEST(ListSampleFiles, MainFolderThenSubFolders) {
  ScratchDir dir;
  for (const char* f : {"a.wav", "B.WAV", "c.aiff", "d.txt", "s/x.aiff", "s/y.wav", "s/t/deep.wav"}) {
    WriteBytes(dir / f, "");
  }
  EXPECT_EQ(ListSampleFiles(dir.str()),
            (std::vector<std::string>{"B.WAV", "a.wav", "c.aiff", "s\\y.wav", "s\\x.aiff"}));
}

TEST(OtoLoad, FullIndexStopsTheFileAndGoesOnWithTheNextFolder) {
  ScratchDir dir;
  // Each entry takes two keys: the 10026th entry no longer fits.
  std::string text;
  for (int i = 0; i < 10100; ++i) {
    text += "f" + std::to_string(i) + ".wav=a" + std::to_string(i) + ",1,2,3,4,5\r\n";
  }
  WriteBytes(dir / "oto.ini", text);
  WriteBytes(dir / "s/oto.ini", "g.wav=g,1,2,3,4,5\r\n");
  WriteBytes(dir / "w/c.wav", "");
  OtoTable table;
  table.Load(dir.str(), nullptr);
  ASSERT_EQ(table.Entries().size(), 10026u);
  EXPECT_EQ(table.Entries().back(), "w\\c.wav\t");
  for (const char* key : {"a0", "a10024", "f10024"}) {
    std::string name = key;
    EXPECT_FALSE(table.Find(name)[0].empty()) << key;
  }
  // The file key of the entry that did not fit was taken back: one slot is
  // left. Filled, lookups of names that are not there still end.
  ASSERT_GE(table.IndexInsert("more", 1), 0);
  EXPECT_EQ(table.IndexInsert("more", 1), -1);
  for (const char* key : {"a10025", "f10025", "g", "absent"}) {
    std::string name = key;
    EXPECT_TRUE(table.Find(name)[0].empty()) << key;
  }
}

// The lookups as the index defines them: walk the probe path from the name's
// home slot until an empty slot, taking the first entry that passes the test.
std::vector<std::string> ReferenceFind(const OtoTable& table, std::string& name) {
  const auto& entries = table.Entries();
  auto walk = [&](const std::string& key, auto test) -> int {
    int32_t s = OtoHash(key);
    for (int probes = 0; probes < kOtoIndexSlots; ++probes, s = OtoHashNext(s)) {
      const int32_t r = table.Slot(s);
      if (r == 0) return -1;
      if (r <= static_cast<int32_t>(entries.size()) && test(entries[static_cast<size_t>(r - 1)])) return r - 1;
    }
    return -1;
  };
  if (table.IsEmpty() || name.empty()) return std::vector<std::string>(7);
  int hit = walk(name, [&](const std::string& e) { return e.find("\t" + name + "\t") != std::string::npos; });
  for (const char* ext : {".wav", ".aiff"}) {
    if (hit >= 0) break;
    const std::string key = name + ext;
    hit = walk(key, [&](const std::string& e) { return e.rfind(key + "\t", 0) == 0; });
  }
  if (hit < 0) return std::vector<std::string>(7);
  std::vector<std::string> fields;
  std::stringstream ss(entries[static_cast<size_t>(hit)]);
  for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
  if (entries[static_cast<size_t>(hit)].back() == '\t') fields.push_back("");
  fields.resize(8);
  name = fields[0];
  for (const char* ext : {".wav", ".aiff"}) {
    const std::string e = ext;
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      name.resize(name.size() - e.size());
      break;
    }
  }
  return fields;
}

TEST(OtoLoad, LookupsMatchAWalkOfTheProbePathInACrowdedIndex) {
  ScratchDir dir;
  std::mt19937 rng(7);
  const std::vector<std::string> pool = {"あ", "か", "- さ", "a い", "た↑", "100", "50", "ん", "x"};
  std::vector<std::string> names = pool;
  for (int fill : {9000, 13500}) {  // crowded, then full
    std::string text;
    for (int i = 0; i < fill; ++i) {
      const std::string sample = "s" + std::to_string(rng() % 12000);
      std::string alias = rng() % 3 ? pool[rng() % pool.size()] + std::to_string(rng() % 3000) : "";
      text += sample + ".wav=" + alias + "," + std::to_string(rng() % 120) + ",80,-300,60,20\r\n";
      names.push_back(sample);
      if (!alias.empty()) names.push_back(alias);
    }
    for (int i = 0; i < 300; ++i) names.push_back(std::to_string(rng() % 200));
    for (int i = 0; i < 100; ++i) names.push_back("absent" + std::to_string(i));
    WriteBytes(dir / "oto.ini", Utf8ToCp932(text));
    OtoTable table;
    table.Load(dir.str(), nullptr);
    // The entry that no longer fits takes back its first key: one slot is
    // left, and an outside insertion fills it.
    if (fill > 10000) {
      ASSERT_GE(table.IndexInsert("extra", 1), 0);
    }
    int used = 0;
    for (int32_t slot = 0; slot < kOtoIndexSlots; ++slot) used += table.Slot(slot) != 0;
    EXPECT_EQ(used == kOtoIndexSlots, fill > 10000);
    // Walking the probe path is slow in a crowded index: check a sample.
    const size_t stride = fill > 10000 ? 100 : 4;
    for (size_t k = 0; k < names.size(); k += stride) {
      const std::string& n = names[k];
      std::string a = n, b = n;
      ASSERT_EQ(table.Find(a), ReferenceFind(table, b)) << fill << " " << n;
      ASSERT_EQ(a, b) << n;
    }
  }
}

}  // namespace
}  // namespace nesk
