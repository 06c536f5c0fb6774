/*
 * Checks the string map and the settings file that stores the same kind of pairs. The map tests
 * work with slot numbers: add returns the slot a pair went to, and comparing it with MapHashKey
 * (the home slot) and MapNextProbe (the slot after it) shows probing, removal and a full table
 * from outside. Most file tests save with one clsIniFile and load with a second, so a value that
 * comes back must have gone through the disk. A name has to be set before Load or Save touches a
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/text_codec.h"
#include "services/StringMap.h"
#include "services_test_util.h"

namespace nesk {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Two different keys with the same home slot.
std::pair<std::string, std::string> CollidingKeys() {
  std::map<int32_t, std::string> seen;
  for (int i = 0;; ++i) {
    std::string k = "k" + std::to_string(i);
    // emplace leaves an existing entry alone, so when it fails, it->second is the earlier key with
    // this hash. The loop needs no bound because the hash has a limited range and must repeat.
    auto [it, fresh] = seen.emplace(MapHashKey(k), k);
    if (!fresh) return {it->second, k};
  }
}

TEST(MapHash, CharacterCodesFromLastToFirst) {
  struct Case { const char* key; int32_t hash; };
  // The running hash is tripled before the next character to the left is added: "ab" starts with
  // 98 for b and gives 3 * 98 + 97 = 391. For "aあ" the sum is 3 * 33440 + 97 = 100417, which
  // leaves 162 modulo 20051.
  for (auto c : {Case{"", 0}, Case{"a", 97}, Case{"ab", (3 * 98 + 97)},
                 Case{"あ", 0x82A0 % 20051},                      // double-byte: lead * 256 + trail
                 Case{"ｱ", 0xB1},                                 // half-width kana: one byte
                 Case{"aあ", (3 * 0x82A0 + 97) % 20051},
                 Case{"\xF0\x9F\x98\x80", '?'}}) {                  // not in CP932: "?"
    EXPECT_EQ(MapHashKey(c.key), c.hash) << c.key;
  }
}

TEST(Map, AddValueSetValue) {
  clsMap m;
  const int32_t slot = m.add("key", "v1");
  EXPECT_EQ(slot, MapHashKey("key"));
  EXPECT_EQ(m.add("key", "v2"), -1);
  EXPECT_EQ(m.Value("key"), "v1");
  EXPECT_FALSE(m.setValue("absent", "x"));
  EXPECT_FALSE(m.ContainsKey("absent"));
  // An absent key reads like a pair with an empty value; ContainsKey tells the two apart.
  EXPECT_EQ(m.Value("absent"), "");
  EXPECT_TRUE(m.setValue("key", "v3"));
  EXPECT_EQ(m.Value("key"), "v3");
  EXPECT_FALSE(m.ContainsKey("KEY"));
  m.Clear();
  EXPECT_FALSE(m.ContainsKey("key"));
  EXPECT_TRUE(m.Keys().empty());
  EXPECT_EQ(m.add("key", "again"), slot);
}

TEST(Map, RemoveKeepsTheKeyListed) {
  clsMap m;
  m.add("a", "1");
  m.add("b", "2");
  EXPECT_TRUE(m.Remove("a"));
  EXPECT_FALSE(m.Remove("a"));
  EXPECT_FALSE(m.ContainsKey("a"));
  EXPECT_FALSE(m.setValue("a", "x"));
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"a", "b"}));
  // The removed slot is not reused: the new pair takes the next slot on the path.
  EXPECT_EQ(m.add("a", "3"), MapNextProbe(MapHashKey("a")));
  // The key list is a record of additions, so a key added again after removal stands in it twice.
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(m.Value("a"), "3");
}

TEST(Map, CollidingKeysEachFindTheirOwnSlot) {
  const auto [first, second] = CollidingKeys();
  clsMap m;
  const int32_t s1 = m.add(first, "1");
  const int32_t s2 = m.add(second, "2");
  EXPECT_EQ(s1, MapHashKey(first));
  EXPECT_EQ(s2, MapNextProbe(s1));
  EXPECT_EQ(m.Value(first), "1");
  EXPECT_EQ(m.Value(second), "2");
  EXPECT_TRUE(m.Remove(first));
  // The search for the second key passes through the slot just removed. If a removed slot ended
  // the search like an empty one, this key would be lost.
  EXPECT_TRUE(m.ContainsKey(second));
  EXPECT_EQ(m.Value(second), "2");
}

TEST(Map, FullTableRefusesAndSearchesEnd) {
  clsMap m;
  // Every add must succeed up to the last slot, so the probe path has to reach the whole table
  // from any of these home slots.
  for (int i = 0; i < kMapTableSize; ++i) ASSERT_GE(m.add("k" + std::to_string(i), "v"), 0) << i;
  EXPECT_EQ(m.add("one more", "v"), -1);
  EXPECT_FALSE(m.ContainsKey("one more"));
  EXPECT_TRUE(m.Remove("k7"));
  EXPECT_FALSE(m.ContainsKey("k7"));  // a table of used and removed slots only
  EXPECT_EQ(m.add("k7", "v"), -1);    // removed slots are not reused before Clear
  // The count still includes the removed pair.
  EXPECT_EQ(m.Count(), kMapTableSize);
}

class IniFileTest : public test::ProgramFolderTest {
 protected:
  std::string SettingsFile(const std::string& name) { return In("settings/" + name + ".ini"); }
};

TEST_F(IniFileTest, SaveWritesLiveKeysInOrder) {
  clsIniFile ini;
  ini.setName("tool");
  EXPECT_FALSE(ini.setValue("b", "2"));  // added
  EXPECT_TRUE(ini.setValue("b", "3"));   // replaced
  ini.add("a", "1");
  ini.add("preset", "p");
  ini.add("gone", "g");
  ini.Remove("gone");
  ini.Remove("preset");
  ini.add("preset", "q");
  ini.Save();
  // The file follows the key list b, a, preset, gone, preset. "gone" is skipped as no longer live,
  // while "preset" is live again and is written once for each listing, both times with its current
  // value.
  EXPECT_EQ(ReadBytes(SettingsFile("tool")), "b=3\r\na=1\r\npreset=q\r\npreset=q\r\n");

  clsIniFile back;
  back.setName("tool");
  EXPECT_EQ(back.Load(), 4);
  EXPECT_EQ(back.Item("preset"), "q");
  back.Save();
  // Loading counted both "preset" lines, but the second could not be added again, so the key is
  // listed once and saving drops the repeat.
  EXPECT_EQ(ReadBytes(SettingsFile("tool")), "b=3\r\na=1\r\npreset=q\r\n");
}

TEST_F(IniFileTest, LoadLineShapes) {
  std::filesystem::create_directory(In("settings"));
  WriteBytes(SettingsFile("t"), "a=b=c\r\n=empty key\r\nno equals\r\n\r\nPMOpt==v\r\na=second\nx= y \n");
  clsIniFile ini;
  ini.setName("t");
  // The five counted lines are those holding an "=", including the repeated "a", whose first value
  // stays. A value ends at a second "=", so "a=b=c" gives "b" and "PMOpt==v" gives an empty value.
  EXPECT_EQ(ini.Load(), 5);
  EXPECT_EQ(ini.Item("a"), "b");
  EXPECT_TRUE(ini.ContainsKey(""));
  EXPECT_EQ(ini.Item(""), "empty key");
  EXPECT_TRUE(ini.ContainsKey("PMOpt"));
  EXPECT_EQ(ini.Item("PMOpt"), "");
  EXPECT_EQ(ini.Item("x"), " y ");
  EXPECT_FALSE(ini.ContainsKey("no equals"));
}

TEST_F(IniFileTest, KeyEndingInEqualsDoesNotComeBack) {
  clsIniFile ini;
  ini.setName("t");
  ini.setValue("PMOpt=", "v");
  ini.Save();
  clsIniFile back;
  back.setName("t");
  back.Load();
  // The pair is written as "PMOpt==v", and the key is cut at the first "=" when read.
  EXPECT_FALSE(back.ContainsKey("PMOpt="));
  EXPECT_EQ(back.Item("PMOpt"), "");
}

TEST_F(IniFileTest, NamelessAndMissingFiles) {
  clsIniFile ini;
  ini.add("k", "v");
  EXPECT_EQ(ini.Load(), 0);  // no name: pairs left alone
  EXPECT_TRUE(ini.ContainsKey("k"));
  ini.Save();
  EXPECT_FALSE(std::filesystem::exists(In("settings")));
  ini.setName("none");
  EXPECT_EQ(ini.Load(), 0);  // no file: pairs cleared
  EXPECT_FALSE(ini.ContainsKey("k"));
}

TEST_F(IniFileTest, OlderPlaceIsReadThenReplaced) {
  WriteBytes(In("old.ini"), "k=from old place\r\n");
  clsIniFile ini;
  ini.setName("old");
  EXPECT_EQ(ini.Load(), 1);
  EXPECT_EQ(ini.Item("k"), "from old place");
  ini.Save();
  EXPECT_EQ(ReadBytes(SettingsFile("old")), "k=from old place\r\n");
  EXPECT_FALSE(std::filesystem::exists(In("old.ini")));
  // With both present, the one in "settings" wins.
  WriteBytes(In("old.ini"), "k=stale\r\n");
  EXPECT_EQ(ini.Load(), 1);
  EXPECT_EQ(ini.Item("k"), "from old place");
}

TEST_F(IniFileTest, JapaneseTextIsCp932OnDisk) {
  clsIniFile ini;
  ini.setName("jp");
  ini.setValue("プリセット1", "ビブラート");
  ini.Save();
  EXPECT_EQ(ReadBytes(SettingsFile("jp")), Utf8ToCp932("プリセット1=ビブラート\r\n"));
  clsIniFile back;
  back.setName("jp");
  back.Load();
  EXPECT_EQ(back.Item("プリセット1"), "ビブラート");
}

}  // namespace
}  // namespace nesk
