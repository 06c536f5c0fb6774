// The tools' settings files and presets, the all-in-one dialog's choices and
// named settings, and the suffix list: what is written, read back and refused.
#include <gtest/gtest.h>

#include "notetools/Omakase.h"
#include "notetools/SuffixBroker.h"
#include "notetools/ToolSettings.h"
#include "notetools/VolumeScaler.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "platform/text_codec.h"
#include "test_files.h"

namespace nesk {
namespace {

// Gives every test an empty program folder of its own, so the settings files of one test cannot
// reach the next one or a real installation.
class ToolSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder is shared by the whole process. The old one has to be read before it is
    // replaced, or TearDown could not put it back.
    previous_ = ProgramFolder();
    SetProgramFolder(folder_.path());
  }
  // Runs before the members are destroyed, so the process no longer points at the scratch folder
  // when folder_ goes away.
  void TearDown() override { SetProgramFolder(previous_); }
  std::string File(const std::string& name) {
    std::string text;
    // The files are in code page 932; reading decodes them, so they can be compared with the
    // literals of the tests.
    ReadCp932File(folder_ / ("settings/" + name + ".ini"), text);
    return text;
  }
  void Write(const std::string& name, const std::string& text) {
    // A fresh scratch folder has no settings folder yet, so it is made before the file is written.
    MakeDirectory(folder_ / "settings");
    WriteCp932File(folder_ / ("settings/" + name + ".ini"), text);
  }
  testing_files::ScratchFolder folder_;
  std::string previous_;
};

TEST_F(ToolSettingsTest, WithoutAFileClosingWritesEveryKeyAndNoPreset) {
  struct Case {
    NoteTool tool;
    const char* text;
  } cases[] = {
      {NoteTool::Vibrato, "start=70\r\ndepth=100\r\nlength=150\r\nlimit=480\r\nrideflag=0\r\nupdownrate=0\r\n"},
      {NoteTool::Pitch,
       "upstart=-50\r\nupwidth=100\r\nupstartex=-10\r\nupwidthex=20\r\ndownstart=-50\r\ndownwidth=100\r\n"
       "downstartex=-10\r\ndownwidthex=20\r\nresetpitch=0\r\nuseparams=1\r\n"},
  };
  for (const Case& c : cases) {
    ToolSettingsModel m(c.tool);
    m.Load();
    EXPECT_TRUE(m.Presets().empty());
    // Unload stands for closing the dialog and is what writes the file; the text is therefore read
    // only after it.
    m.Unload();
    EXPECT_EQ(File(m.FileName()), c.text);
  }
  ToolSettingsModel combine(NoteTool::Combine);
  combine.Load();
  combine.Unload();
  const std::string text = File("autocomb");
  // rfind with position 0 can only match at the very start, so this checks how the text begins
  // without comparing all of it.
  EXPECT_EQ(text.rfind("Enabled=1\r\nTargets=あ,い,う,え,お,ん\r\nWidth=100\r\n", 0), 0u);
  EXPECT_NE(text.find("ETOBtm=75\r\n"), std::string::npos);
  EXPECT_EQ(text.find("SaveData"), std::string::npos);
}

TEST_F(ToolSettingsTest, PresetsSaveLoadAndDelete) {
  ToolSettingsModel m(NoteTool::Vibrato);
  m.Load();
  int32_t selected = -1;
  // An empty name is replaced by a generated one, and selected is set to the new preset. An empty
  // result means that the preset was accepted; otherwise it holds the message.
  EXPECT_EQ(m.SavePreset("", selected), "");
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(m.Presets(), (std::vector<std::string>{"Item0,70,100,150,480,0,0"}));
  m.SetValue("txtDepth", "80.50");
  EXPECT_EQ(m.SavePreset("Item0", selected), "");  // over the selected one
  // With -1 no preset is selected, so the next save adds one instead of replacing "Item0".
  selected = -1;
  m.SetValue("Slider1", "-3");
  EXPECT_EQ(m.SavePreset("deep", selected), "");
  EXPECT_EQ(m.PresetNames(), (std::vector<std::string>{"Item0", "deep"}));
  ASSERT_TRUE(m.LoadPreset(0));
  // The preset keeps "80.50" as typed, as the file text below shows; loading turns it into a
  // number, which drops the last zero.
  EXPECT_EQ(m.Value("txtDepth"), "80.5");
  EXPECT_EQ(m.Value("Slider1"), "0");
  m.DeletePreset(0);
  m.Unload();
  const std::string text = File("autobibrato");
  // The presets are numbered anew when written: after the deletion "deep" moves from 1 to 0 and
  // leaves no gap.
  EXPECT_NE(text.find("SaveData0=deep,70,80.50,150,480,0,-3\r\n"), std::string::npos);
  EXPECT_EQ(text.find("SaveData1"), std::string::npos);
  ToolSettingsModel again(NoteTool::Vibrato);
  again.Load();
  EXPECT_EQ(again.PresetNames(), (std::vector<std::string>{"deep"}));
  EXPECT_EQ(again.Value("txtDepth"), "80.5");  // stored as a number
}

TEST_F(ToolSettingsTest, APitchPresetRestoresAllTwelveFields) {
  ToolSettingsModel m(NoteTool::Pitch);
  m.Load();
  m.SetValue("chkUpper", "0");
  m.SetValue("txtDnWidthEx", "33");
  m.SetValue("chkUseParams", "0");
  int32_t selected = -1;
  ASSERT_EQ(m.SavePreset("p", selected), "");
  EXPECT_EQ(m.Presets()[0], "p,False,-50,100,-10,20,True,-50,100,-10,33,False,False");
  ToolSettingsModel other(NoteTool::Pitch);
  other.Load();
  // The other model was loaded before the first one wrote its file, so it still has the default.
  // The preset can reach it only through Unload and a second Load.
  EXPECT_TRUE(other.Checked("chkUpper"));
  m.Unload();
  other.Load();
  ASSERT_TRUE(other.LoadPreset(0));
  EXPECT_FALSE(other.Checked("chkUpper"));
  EXPECT_EQ(other.Value("txtDnWidthEx"), "33");
  EXPECT_FALSE(other.Checked("chkUseParams"));
}

TEST_F(ToolSettingsTest, SeparatorsInNamesAndValuesAreRefused) {
  // The refused characters depend on the tool, since each joins its presets with its own
  // separator: a comma for vibrato, "|" for the joining tool. "=" and control characters would
  // break the lines of the file itself.
  struct Case {
    NoteTool tool;
    const char* name;
    const char* control;
    const char* value;
  } cases[] = {
      {NoteTool::Vibrato, "a,b", "txtDepth", "100"}, {NoteTool::Vibrato, "a=b", "txtDepth", "100"},
      {NoteTool::Vibrato, "ab", "txtDepth", "1,5"},  {NoteTool::Combine, "a|b", "txtWidth", "100"},
      {NoteTool::Combine, "a;b", "txtWidth", "100"}, {NoteTool::Combine, "ab", "txtTargets", "あ|い"},
      {NoteTool::Pitch, "a\tb", "txtUpperStart", "0"}, {NoteTool::Pitch, "ab", "txtUpperStart", "x=1"},
  };
  for (const Case& c : cases) {
    ToolSettingsModel m(c.tool);
    m.SetValue(c.control, c.value);
    int32_t selected = -1;
    EXPECT_NE(m.SavePreset(c.name, selected), "") << c.name << " " << c.value;
    EXPECT_TRUE(m.Presets().empty());
  }
  // Commas are the joining tool's list syntax, not a separator there.
  ToolSettingsModel combine(NoteTool::Combine);
  int32_t selected = -1;
  EXPECT_EQ(combine.SavePreset("vowels", selected), "");
  // The refusal names every character a name may not hold, on one line.
  ToolSettingsModel vibrato(NoteTool::Vibrato);
  EXPECT_EQ(vibrato.SavePreset("a|b", selected), "名前や値に次の文字は使えません: = TAB CR LF , | ;");
  // A value is held to fewer characters than a name: "|" and ";" are missing here because this
  // tool's presets are separated by commas.
  EXPECT_EQ(vibrato.CheckText("txtDepth", "1,5"), "名前や値に次の文字は使えません: = TAB CR LF ,");
}

TEST_F(ToolSettingsTest, AFileWithOnlyAPresetEmptiesTheFields) {
  Write("autocomb", "SaveData0=x|True|あ い|100|-50|0.95|True|True|さ|95|115|75|False|130|100|75\r\n");
  ToolSettingsModel m(NoteTool::Combine);
  m.Load();
  // Once the file exists, a missing key means an empty field or a cleared box. The defaults apply
  // only when there is no file at all.
  EXPECT_EQ(m.Value("txtWidth"), "");
  EXPECT_FALSE(m.Checked("chkEnabled"));
  EXPECT_EQ(m.PresetNames(), (std::vector<std::string>{"x"}));
  ASSERT_TRUE(m.LoadPreset(0));
  EXPECT_TRUE(m.Checked("chkEnv1"));
  EXPECT_EQ(m.Value("txtTargets"), "あ い");
  Write("autocomb", "SaveData0=short|True|あ\r\n");
  m.Load();
  // A preset with too few fields is refused as a whole.
  EXPECT_FALSE(m.LoadPreset(0));
}

// ---- The all-in-one dialog ----

TEST_F(ToolSettingsTest, OmakaseDefaultsFileAndNamedSettings) {
  OmakaseModel m;
  m.Load();
  EXPECT_EQ(m.BuildNamedSetting("A"), "A|1|あ,い,う,え,お,ん;を|1|1|1|1|1|2|2|4|1|1|1|1|0");
  m.Save();
  EXPECT_EQ(File("omakase"),
            "AutoComb=1\r\nCN=あ,い,う,え,お,ん,;を\r\nCombOpt=1;中くらい\r\nPMUpper=1\r\nPMUStyle=Sine\r\n"
            "PMDown=1\r\nPMDStyle=Sine\r\nPMOpt=2;はやい\r\nPMTmg1=2;遅い\r\nPMTmg2=4;真ん中\r\nVibrato=1\r\n"
            "VBDepth=1;あさく\r\nVBVelcty=1;ふつう\r\nVBLength=1;はんぶん\r\nModulation=0\r\nSettings=\r\n");
  // Two choices are moved away from their defaults, so the loads below cannot pass by simply
  // falling back to those.
  m.Choices.Length = 4;
  m.Choices.Vowels[1] = false;
  m.Named.push_back(m.BuildNamedSetting("B"));
  m.Save();
  OmakaseModel again;
  again.Load();
  EXPECT_EQ(again.Choices.Length, 4);
  EXPECT_FALSE(again.Choices.Vowels[1]);
  EXPECT_EQ(again.NamedNames(), (std::vector<std::string>{"B"}));
  again.RestoreDefaults();
  // RestoreDefaults resets the choices but must keep the list of named settings, or Named[0] would
  // not exist here.
  again.ApplyNamedSetting(again.Named[0]);
  EXPECT_EQ(again.Choices.Length, 4);
  EXPECT_EQ(again.CheckText("a|b"), again.CheckText(";"));
  EXPECT_NE(again.CheckText("a=b"), "");
  EXPECT_EQ(again.CheckText("を"), "");
}

TEST_F(ToolSettingsTest, OmakaseMissingKeysAndLooseVowels) {
  Write("omakase", "AutoComb=1\r\nCN=ｱ,イ;ヲ\r\n");
  OmakaseModel m;
  m.Load();
  EXPECT_FALSE(m.Choices.UpSine);  // no PMUStyle: the straight line
  EXPECT_EQ(m.Choices.Speed, 0);
  // These fallbacks for missing keys differ from the dialog's defaults: a file saved with the
  // defaults has 4 for this timing and 2 for the speed.
  EXPECT_EQ(m.Choices.FallTiming, 3);
  // The vowels are matched loosely, so half-width "ｱ" and katakana "イ" tick the boxes of あ and い.
  // The text after the semicolon is kept as written.
  EXPECT_EQ(m.Choices.Vowels, (std::array<bool, 6>{true, true, false, false, false, false}));
  EXPECT_EQ(m.Choices.Other, "ヲ");
  EXPECT_TRUE(ContainsLoosely(m.Params().JoinList, "を"));
  Write("omakase", "AutoComb=1\r\nCombOpt=7;x\r\n");
  // The number before the semicolon is an index into the choices; 7 is beyond them, and Load lets
  // the exception out instead of choosing a default.
  EXPECT_THROW(m.Load(), std::out_of_range);
}

TEST(OmakaseLabel, DragsAndClicks) {
  OmakaseModel m;
  m.LabelMouseDown(1, 1000);
  // One unit is 15 twips and moving left raises the value, so 450 twips give 30. The move only
  // returns the new value; the choice changes when the button is released.
  EXPECT_EQ(m.LabelMouseMove(1000 - 30 * 15), 30);
  EXPECT_EQ(m.Choices.Modulation, 0);
  m.LabelMouseUp(1000 - 30 * 15);
  m.LabelClick();  // the drag's click adds nothing
  EXPECT_EQ(m.Choices.Modulation, 30);
  m.LabelMouseDown(1, 0);
  m.LabelMouseUp(0);
  m.LabelClick();
  EXPECT_EQ(m.Choices.Modulation, 40);
  m.LabelMouseDown(2, 0);
  m.LabelClick();
  // A plain click adds 10 with button 1 and takes 10 away with button 2.
  EXPECT_EQ(m.Choices.Modulation, 30);
  m.Choices.Modulation = 195;
  m.LabelMouseDown(1, 0);
  m.LabelMouseUp(0);
  m.LabelClick();
  // 195 + 10 would be 205; the value stops at 200.
  EXPECT_EQ(m.Choices.Modulation, 200);
  EXPECT_EQ(OmakaseModel::ModulationCaption("ﾓｼﾞｭﾚｰｼｮﾝ 30", 0), "ﾓｼﾞｭﾚｰｼｮﾝ 0");
  EXPECT_EQ(OmakaseModel::ModulationCaption("", 5), "ﾓｼﾞｭﾚｰｼｮﾝ 5");
}

TEST(OmakasePreview, RisesThreeQuartersOfTheHeight) {
  OmakaseChoices c;
  const auto lines = PortamentoPreview(c, true, 1500, 800);
  EXPECT_TRUE(lines.front().boundary);
  // The curve starts at the second line, because the first one marks the note boundary. It rises
  // from 700 to 100, which is 600 of the 800 and leaves 100 free above and below.
  EXPECT_FLOAT_EQ(lines[1].y1, 700);
  EXPECT_FLOAT_EQ(lines.back().y2, 100);
  EXPECT_FLOAT_EQ(lines.back().x2, 1500);
}

TEST_F(ToolSettingsTest, SuffixListAndGain) {
  SuffixBrokerModel s;
  s.Load();
  EXPECT_EQ(s.Entries().size(), 11u);
  // Adding a suffix that is already listed is not an error, but the list does not grow.
  EXPECT_EQ(s.Add("↑"), "");
  EXPECT_EQ(s.Entries().size(), 11u);
  EXPECT_NE(s.Add("a,b"), "");
  s.Add("ん");
  s.Remove("強");
  // Removing a suffix that is not in the list changes nothing.
  s.Remove("none");
  s.Save();
  EXPECT_EQ(File("suffixbroker"), "Surffixes=↑,↓,弱,1,2,3,4,5,6,ん\r\n");
  VolumeScalerModel v;
  v.SetText("3.5");
  v.Save();
  EXPECT_EQ(File("volumefunc"), "Mul=3.5\r\n");
  VolumeScalerModel w;
  w.Load();
  EXPECT_EQ(w.Text, "3.5");
  // Only the text is stored; the slider position is worked out from it again on loading.
  EXPECT_EQ(w.Slider, 4);
}

}  // namespace
}  // namespace nesk
