// Mode2 commands of the main window: the portamento kept inside its note,
// the point popup's commands, the render button and the pitch command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/Commands.h"
#include "model_fixture.h"
#include "platform/numfmt.h"
#include "songdata/Mode2Points.h"
#include "songdata/NoteData.h"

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

}  // namespace
}  // namespace nesk::test
