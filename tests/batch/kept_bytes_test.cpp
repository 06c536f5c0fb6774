// Names that hold bytes CP932 does not define (kept as they were read) in the
// output, the lyrics and the sample names: every route renders to files named
// by those bytes and reports the output made; no text shown carries the kept
// form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch_fixture.h"
#include "platform/text_codec.h"
#include "render/DirectRender.h"
#include "render/Generate.h"
#include "services/EditorSettings.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/ProjectFile.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

// EB A0 80 reads as UTF-8 (U+B800) but is no CP932 text; 80 A0 is neither.
const std::string kLike = "\xEB\xA0\x80";
const std::string kRaw = "\x80\xA0";

bool HoldsEscape(const std::string& name) {
  return name.find("\xED\xB2") != std::string::npos || name.find("\xED\xB3") != std::string::npos;
}

class KeptBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = NESK_BIN_DIR;
    const fs::path mevo = bin / "voice" / "mevo";
    for (const char* tool : {"resampler", "resamplerlib.so", "tapejoin", "tapejoin2.so"}) {
      if (!fs::exists(bin / tool)) GTEST_SKIP() << tool << " is not built";
    }
    if (!fs::exists(mevo / "oto.ini") || !fs::exists(mevo / "あ.wav")) GTEST_SKIP() << "no default bank built";
    bank_ = world_.root / "bank";
    project_ = world_.root / "song";
    fs::create_directories(project_);
    fs::copy(mevo, bank_, fs::copy_options::recursive);
    // Samples named by the bytes, each with an alias of the same bytes.
    fs::copy_file(bank_ / "あ.wav", bank_ / (kLike + ".wav"));
    fs::copy_file(bank_ / "あ.wav", bank_ / (kRaw + ".wav"));
    std::ofstream(bank_ / "oto.ini", std::ios::binary | std::ios::app)
        << kLike << ".wav=" << kLike << ",10,80,80,20,7\r\n"
        << kRaw << ".wav=" << kRaw << ",10,80,80,20,7\r\n";
    LoadOtoIni(bank_.string());
    LoadPrefixMap(bank_.string());

    // The song as a project file holding the bytes reads it.
    const std::string file = "[#SETTING]\r\nTempo=120.00\r\nOutFile=" + kLike + kRaw + ".wav\r\n[#0000]\r\n" +
                             "Length=960\r\nLyric=" + kLike + "\r\nNoteNum=60\r\n[#0001]\r\nLength=960\r\nLyric=" +
                             kRaw + "\r\nNoteNum=62\r\n[#TRACKEND]\r\n";
    ProjectSettings settings;
    int32_t first = 0;
    ASSERT_EQ(ReadProjectBytes(file, settings, first, song_), 2);
    out_file_ = settings.OutFile;
    ASSERT_NE(out_file_, kLike + kRaw + ".wav");  // held in its kept form
  }

  test::BatchWorld world_;
  fs::path bank_, project_;
  NoteSequence song_;
  std::string out_file_;
};

TEST_F(KeptBytesTest, EveryRouteRendersToTheNamesTheFileHeldAndReportsItMade) {
  struct Route {
    const char* name;
    bool direct, library;
  };
  for (const Route route : {Route{"batch", false, false}, Route{"program", true, false}, Route{"library", true, true}}) {
    SCOPED_TRACE(route.name);
    const fs::path folder = project_ / route.name;
    fs::create_directories(folder);
    EditorSettings().NonBatchMode = route.direct;
    EditorSettings().UseDLL = route.library;
    EditorSettings().CacheEnable = true;
    test::FakeHost host;
    host.song = song_;
    host.project.ProjectPath = (folder / "song.nks").string();
    host.project.VoiceDir = bank_.string();
    host.project.Tool1 = (fs::path(NESK_BIN_DIR) / "tapejoin").string();
    host.project.Tool2 = (fs::path(NESK_BIN_DIR) / "resampler").string();
    host.project.Tempo = 120;
    host.project.OutFile = (folder / "").string() + out_file_;
    mnGenerateClick(host);

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("を作成しました。"), std::string::npos) << host.messages[0].text;
    EXPECT_TRUE(fs::exists(folder / (kLike + kRaw + ".wav")));
    // The notes' renders in the cache are named by the samples' bytes.
    int like = 0, raw = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(HoldsEscape(name)) << testing::PrintToString(name);
      like += name.find(kLike) != std::string::npos && e.path().extension() == ".wav" ? 1 : 0;
      raw += name.find(kRaw) != std::string::npos && e.path().extension() == ".wav" ? 1 : 0;
    }
    EXPECT_GE(like, 2) << "the output and a note's render";
    EXPECT_GE(raw, 2);
  }
  EditorSettings().NonBatchMode = false;
  EditorSettings().UseDLL = false;
}

TEST(KeptBytes, ABatchFileCarriesAKeptByteUnlessItWouldPairWithTheSeparatorAfterIt) {
  struct Case {
    std::string path;
    bool fits;
  } cases[] = {
      {Cp932ToUtf8("/a/" + kLike + kRaw + ".wav"), true},
      {Cp932ToUtf8("/a/" + kLike + "/b"), true},
      {"/a/caf\xE9/b.wav", true},  // E9 before "/" pairs with nothing
      {"/a/caf\xE9", false},       // E9 and a following "\\" would read as one kanji
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    if (c.fits) {
      EXPECT_NO_THROW(RequireToolPath(c.path, ToolText::BatchFile));
    } else {
      EXPECT_THROW(RequireToolPath(c.path, ToolText::BatchFile), RenderPathError);
    }
  }
}

}  // namespace
}  // namespace nesk
