// The render batch as text: the golden main and helper batches of a song with
// rests, tempo changes, repeated flags, overlaps, "@" options and an
// expression; the project batch's paths; and the forms that keep song text
// from becoming batch commands.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "batch_fixture.h"
#include "interpreter.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "render/BatchFile.h"
#include "render/Join.h"
#include "render/RenderSetUp.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::FakeHost;
using test::MakeSong;

// Ends in a slash, so fixture names and the voice folder can be appended directly.
const std::string kData = std::string(NESK_TEST_DATA) + "/batch/";

// Cuts only at a full "\r\n" pair, so a lone "\r" or "\n" stays inside its line where a test can
// find it. "a\r\n\r\nb" gives "a", "" and "b"; a break at the very end adds no empty last line,
// and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the two characters of the break. When none was found this goes past the size,
    // which ends the loop.
    at = end + 2;
  }
  return lines;
}

// The song of the golden batches. Lengths in 1/1920 quarter notes; the data
// fields are timing, intensity, modulation, pitch, flags and options.
NoteSequence GoldenSong() {
  // The "\\n" between options is two characters, a backslash and an n, not a line break. Counting
  // notes from 0, the tempo becomes 140 at note 2 and 100 at note 4. Note 2 also carries option
  // names the batch must refuse: LD_PRELOAD, resamp and one with a space.
  return MakeSong({
      {"R", 960, ""},
      {"a", 1920, "\t\t\t\tg-5 E\t"},
      {"i", 960, "\t80\t50\t\tg-5 E\ttempo=140.00\\n@myopt=1\\n@LD_PRELOAD=/x.so\\n@resamp=/bin/sh\\n@Bad name=2"},
      {"u", 960, "80:40\t\t\t5Q120 10 20\t\texpression=0 10 20 20 20\\nenv=0 5 35 0 100 100 0 %"},
      {"R", 480, "\t\t\t\t\ttempo=100"},
      {"a", 1920, "::150\t\t\t\tg-5 E\tstp=20\\n@myopt=2"},
      {"i", 480, ""},
  });
}

// Fixed Windows paths keep the golden text the same on every machine. Other tests start from this
// project and change one field, so a new value here alters the golden files and the expected
// header lines too.
ProjectState GoldenProject() {
  ProjectState p;
  p.VoiceDir = "C:\\voice";
  p.Tool1 = "C:\\tools\\tapejoin";
  p.Tool2 = "C:\\tools\\resampler";
  p.Flags = "e";
  p.Tempo = 120;
  p.CacheDir = "C:\\songs\\golden.cache";
  return p;
}

// The actual text is written out before the assertion, because a failed ASSERT_TRUE returns from
// this function at once. It returns only from here: the caller goes on, so a missing main fixture
// doesn't stop the helper's comparison.
void ExpectGolden(const std::string& actual, const std::string& name) {
  std::string expected;
  const bool found = ReadWholeFile(kData + name, expected);
  if (!found || actual != expected) {
    // Binary mode keeps each "\r\n" as it is, so the file can be compared byte for byte with the
    // fixture. It lands in the test's working directory.
    std::ofstream(name + ".actual", std::ios::binary) << actual;  // for inspection
  }
  ASSERT_TRUE(found) << "missing fixture " << name;
  EXPECT_EQ(actual, expected) << name << " differs; the text written is in " << name << ".actual";
}

// Editor settings and voice data outlive a single test, so both are set up before each test and
// cleared after it. A test may therefore change CacheEnable or OnlyConcat without putting them
// back.
class BatchTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    LoadOtoIni(kData + "voice");
  }
  void TearDown() override {
    ResetEditorSettings();
    ClearVoiceData();
  }
};

// The "plain" and "concat" cases share one main fixture: OnlyConcat may change the helper batch
// only, while the cache changes both texts.
struct GoldenCase {
  const char* name;
  bool cache, only_concat;
  const char* main_fixture;
  const char* helper_fixture;
};

TEST_F(BatchTextTest, GoldenBatchesForEachHelperVariant) {
  for (const GoldenCase& c : {GoldenCase{"plain", false, false, "golden_main.bat", "golden_helper.bat"},
                              GoldenCase{"cache", true, false, "golden_main_cache.bat", "golden_helper_cache.bat"},
                              GoldenCase{"concat", false, true, "golden_main.bat", "golden_helper_concat.bat"}}) {
    SCOPED_TRACE(c.name);
    EditorSettings().CacheEnable = c.cache;
    EditorSettings().OnlyConcat = c.only_concat;
    // Built anew for each case, since building the texts removes the expression from the song; a
    // reused song would give the later cases a different input.
    NoteSequence song = GoldenSong();
    FakeHost host;
    std::string output = "C:\\songs\\golden.wav";
    // The range includes both ends, so 0 to NoteCount() - 1 covers all seven notes.
    const BatchTexts texts = BuildBatchTexts(host, song, GoldenProject(), "golden", "C:\\songs\\golden.bat", 0,
                                             song.NoteCount() - 1, output);
    EXPECT_EQ(texts.HelperName, "golden_helper.bat");
    ExpectGolden(texts.Main, c.main_fixture);
    ExpectGolden(texts.Helper, c.helper_fixture);
    // The expression is used up by the render.
    EXPECT_EQ(song.Datas[3].find("expression"), std::string::npos);
  }
}

TEST_F(BatchTextTest, RangeStartsFromTheTempoAndEnvelopeBeforeIt) {
  NoteSequence song = GoldenSong();
  // Puts an envelope on note 1, just before the range 2 to 5, so that it can reach the batch only
  // through the scan of the earlier notes.
  song.Datas[1] = "\t\t\t\t\tenv=0 10 30 0 100 100 0";
  FakeHost host;
  std::string output;
  const BatchTexts texts =
      BuildBatchTexts(host, song, GoldenProject(), "golden", "C:\\songs\\part.bat", 2, 5, output);
  // An empty output name is filled in from the batch's base name: "part.bat" gives "part.wav".
  EXPECT_EQ(output, "part.wav");
  const std::vector<std::string> lines = SplitLines(texts.Main);
  // The header keeps the project tempo; the scan of notes 0 to 2 gives the
  // envelope and the tempo 140 the first note starts from (no tempo line).
  EXPECT_EQ(lines[1], "@set tempo=120");
  EXPECT_EQ(lines[10], "@set env=0 10 30 0 100 100 0");
  // Cuts off the header by starting at the first params line, so the checks below see only what
  // the notes write.
  const std::string body = texts.Main.substr(texts.Main.find("@set params="));
  EXPECT_EQ(body.find("@set tempo=140"), std::string::npos);
  EXPECT_NE(body.find("@set tempo=100"), std::string::npos);
  const size_t call = body.find("call %helper% ");
  ASSERT_NE(call, std::string::npos);
  // The expected text is 34 characters long, so only the start of the first call is compared;
  // whatever follows "240" on that line is left open.
  EXPECT_EQ(body.substr(call, body.find("\r\n", call) - call).substr(0, 34), "call %helper% \"%oto%\\i.wav\" C4 240");
  // Takes the two characters just before the line break, so the first call's last parameter must
  // be 2.
  EXPECT_EQ(body.substr(body.find("\r\n", call) - 2, 2), " 2");
}

TEST_F(BatchTextTest, EnvelopeLineIsRepeatedForEveryNoteThatOverlapsItsPredecessor) {
  // Two notes with the same envelope: with an overlap each note sets the
  // envelope again; without one, only the first note sets it.
  struct Case { const char* timing; size_t env_lines; };
  // In "50:20" the overlap is 20 and in "50:0" it is zero; all else is equal, so the overlap alone
  // accounts for the second envelope line.
  for (const Case& c : {Case{"50:20", 2}, Case{"50:0", 1}}) {
    SCOPED_TRACE(c.timing);
    const std::string data = std::string(c.timing) + "\t\t\t\t\t";
    NoteSequence song = MakeSong({{"a", 1920, data}, {"i", 1920, data}});
    FakeHost host;
    std::string output = "C:\\songs\\env.wav";
    const BatchTexts texts =
        BuildBatchTexts(host, song, GoldenProject(), "env", "C:\\songs\\env.bat", 0, 1, output);
    // The header can hold an envelope line of its own, so counting starts at the notes.
    const std::string body = texts.Main.substr(texts.Main.find("@set params="));
    size_t count = 0;
    for (size_t at = body.find("@set env="); at != std::string::npos; at = body.find("@set env=", at + 1)) ++count;
    EXPECT_EQ(count, c.env_lines) << body;
  }
}

TEST_F(BatchTextTest, NothingForTheEmptyRangeAndAnErrorOutsideTheSong) {
  NoteSequence song = GoldenSong();
  FakeHost host;
  std::string output;
  // -1 to -1 stands for the empty range: both texts come back empty and nothing is thrown.
  const BatchTexts none = BuildBatchTexts(host, song, GoldenProject(), "", "C:\\s\\x.bat", -1, -1, output);
  EXPECT_TRUE(none.Main.empty());
  EXPECT_TRUE(none.Helper.empty());
  // The song's notes are 0 to 6, so an end of 7 is one past the last and must throw rather than be
  // cut back.
  EXPECT_THROW(BuildBatchTexts(host, song, GoldenProject(), "", "C:\\s\\x.bat", 2, 7, output), RenderError);
}

// Reserved names are refused in any letter case, as "RESAMP", "Path" and "tz" show. Some are
// matched whole, so "LANGx" and "TZ2" pass, while "LC_" counts as a prefix: "lc_numeric" is
// refused but "LCX" passes. A name must also consist of ASCII letters, digits and underscores and
// not begin with a digit.
TEST(BatchVariableTest, OnlyPlainNamesTheBatchAndTheSystemDoNotUse) {
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"myopt", true},       {"Opt_2", true},        {"_x", true},           {"2nd", false},
      {"", false},           {"a b", false},         {"a-b", false},         {"a%b", false},
      {"名前", false},       {"resamp", false},      {"RESAMP", false},      {"oto", false},
      {"tool", false},       {"output", false},      {"helper", false},      {"cachedir", false},
      {"flag", false},       {"env", false},         {"stp", false},         {"params", false},
      {"vel", false},        {"temp", false},        {"tempo", false},       {"samples", false},
      {"expression", false}, {"LD_PRELOAD", false},  {"ld_library_path", false}, {"PATH", false},
      {"Path", false},       {"IFS", false},         {"ComSpec", false},     {"BASH_ENV", false},
      {"GCONV_PATH", false}, {"MALLOC_CHECK_", false}, {"TMPDIR", false},    {"HOME", false},
      {"TZ", false},         {"tz", false},          {"TZDIR", false},       {"LANG", false},
      {"LANGUAGE", false},   {"language", false},    {"LC_ALL", false},      {"lc_numeric", false},
      {"Lc_Time", false},    {"LC_", false},         {"NLSPATH", false},     {"LOCPATH", false},
      {"GLIBC_TUNABLES", false}, {"RES_OPTIONS", false}, {"RESOLV_MULTI", false}, {"NIS_DEFAULTS", false},
      {"DATEMSK", false},    {"OUTPUT_CHARSET", false}, {"LIBC_FATAL_STDERR_", false}, {"POSIXLY_CORRECT", false},
      {"LANGx", true},       {"TZ2", true},          {"LCX", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAllowedBatchVariable(c.name), c.allowed) << "'" << c.name << "'";
}

TEST(BatchHelperNameTest, BaseNameWithoutTheCharactersThatSplitACall) {
  EXPECT_EQ(BatchHelperName("C:\\songs\\temp.bat"), "temp_helper.bat");
  // The folder and the extension go, then the space, comma, "=" and ";" each become "_", because a
  // batch call treats them as separators and would split the helper's name into several
  // parameters.
  EXPECT_EQ(BatchHelperName("/songs/my song,v=2;x.bat"), "my_song_v_2_x_helper.bat");
  // A "%" stays single here; this is the file's name, not text already escaped for a batch line.
  EXPECT_EQ(BatchHelperName("/songs/100%.bat"), "100%_helper.bat");
  EXPECT_EQ(BatchHelperName("noext"), "noext_helper.bat");
}

// Lyrics, flags and options that would be commands, variables or extra
// arguments in a command interpreter's line.
NoteSequence HostileSong() {
  // Two kinds of break are mixed on purpose: "\\n" is the two-character option separator, while
  // "\r\n" is a real line break inside a lyric or an option's value. Refused names such as resamp
  // and ComSpec stand beside the allowed myopt and at, to show that one refused option doesn't
  // take the others with it.
  return MakeSong({
      {"a\" & touch pwned &\"", 960, "\t\t\t\tg\"5 %PATH% | x\t@LD_PRELOAD=/tmp/evil.so\\n@at=x@resamp=y"},
      {"ka%PATH%&|", 960, "\t100 \"x\t0\t\t\t@resamp=/bin/sh\\n@ComSpec=/bin/sh\\n@myopt=v\"a%l|&ue"},
      {"sa\r\n@\"/bin/sh\" -c boom\r\n", 960, "\t\t\t\tB\x01\x1b\t@myopt=line1\r\n@set PATH=/tmp"},
      {"R", 480, ""},
  });
}

// Works by exhaustion: each line must match a known form and each variable set must be on a known
// list, so anything new the batch writes fails here until it is added. Both cache settings are run
// because they give different main batches.
TEST_F(BatchTextTest, SongTextNeverBecomesACommandOrAVariable) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache" : "no cache");
    EditorSettings().CacheEnable = cache;
    NoteSequence song = HostileSong();
    FakeHost host;
    std::string output = "C:\\songs\\out.wav";
    const BatchTexts texts =
        BuildBatchTexts(host, song, GoldenProject(), "evil\r\n@\"/bin/sh\"", "C:\\songs\\x.bat", 0, 3, output);
    // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up aren't taken for negative
    // values below 0x20.
    for (char c : texts.Main) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_FALSE((u < 0x20 && c != '\r' && c != '\n') || u == 0x7F) << "control character " << int(u);
    }
    const std::vector<std::string> lines = SplitLines(texts.Main);
    // Three breaks in a row would be two empty lines together; single empty lines are allowed.
    ASSERT_EQ(texts.Main.find("\r\n\r\n\r\n"), std::string::npos);
    std::vector<std::string> set_names;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find('\r'), std::string::npos);
      EXPECT_EQ(line.find('\n'), std::string::npos);
      // Every line is one of the batch's own forms.
      const bool own = line.empty() || line.rfind("@set ", 0) == 0 || line.rfind("@rem ", 0) == 0 ||
                       line.rfind("call %helper% ", 0) == 0 || line.rfind("\"%tool%\" ", 0) == 0 ||
                       line.rfind("@del ", 0) == 0 || line.rfind("@if ", 0) == 0 || line.rfind("@mkdir ", 0) == 0 ||
                       line.rfind("copy ", 0) == 0 || line.rfind("del ", 0) == 0 || line == ":E";
      // In the tests above, rfind(prefix, 0) == 0 means "starts with", since the search may only
      // match at position 0.
      EXPECT_TRUE(own) << line;
      // "@set " is five characters, so the name runs from position 5 up to the first "=": in "@set
      // tempo=120" that is at 10, giving the five characters "tempo".
      if (line.rfind("@set ", 0) == 0) set_names.push_back(line.substr(5, line.find('=') - 5));
      // A "%" of the song reaches the tools as itself: written doubled, never
      // as a variable reference.
      if (line.find("PATH") != std::string::npos) {
        EXPECT_NE(line.find("%%PATH%%"), std::string::npos) << line;
      }
      // Call lines hold the helper and exactly nine parameters.
      if (line.rfind("call ", 0) == 0) {
        // The text after "call " holds the helper's name and its nine parameters, hence ten. A
        // lyric whose quote or space got through would change the count.
        EXPECT_EQ(cmd::SplitBatchParameters(line.substr(5)).size(), 10u) << line;
      }
      // Flags stay one argument.
      if (line.rfind("@set flag=", 0) == 0) {
        // "@set flag=" fills positions 0 to 9 and the opening quote is at 10, so the search from
        // 11 must find the closing quote as the line's last character. A quote left in the flags
        // would be found earlier.
        EXPECT_EQ(line.find('"', 11), line.size() - 1) << line;
      }
    }
    // The header sets each batch variable once; the notes add only their
    // own lines and the plainly named options "myopt" and "at".
    for (const std::string& name : set_names) {
      const bool note_line = name == "params" || name == "flag" || name == "env" || name == "stp" ||
                             name == "vel" || name == "temp" || name == "tempo" || name == "myopt" || name == "at";
      const bool header_line = name == "samples" || name == "oto" || name == "tool" || name == "resamp" ||
                               name == "output" || name == "helper" || name == "cachedir";
      EXPECT_TRUE(note_line || header_line) << name;
    }
    // Only the header's own line may set the resampler, although two notes carry a resamp option.
    EXPECT_EQ(std::count(set_names.begin(), set_names.end(), "resamp"), 1);
    EXPECT_EQ(std::count(set_names.begin(), set_names.end(), "myopt"), 4);  // set and cleared, two notes
    // Only the leading "@" of an option line becomes "@set ".
    EXPECT_NE(texts.Main.find("@set at=x@resamp=y\r\n"), std::string::npos);
    // Only the "%" is doubled; the quote, "|" and "&" of the value are kept as written.
    EXPECT_NE(texts.Main.find("@set myopt=v\"a%%l|&ue\r\n"), std::string::npos);
    // A line break in an option ends its value; what follows is no line.
    EXPECT_NE(texts.Main.find("@set myopt=line1\r\n"), std::string::npos);
    EXPECT_EQ(texts.Main.find("@set PATH"), std::string::npos);
  }
}

TEST_F(BatchTextTest, ProjectPathsABatchLineCannotCarryAreRefused) {
  // Spoils one path field at a time in an otherwise good project, so each of the twelve refusals
  // is due to that field and that character: a quote, a line break or a tab.
  for (auto field : {&ProjectState::VoiceDir, &ProjectState::Tool1, &ProjectState::Tool2, &ProjectState::CacheDir}) {
    for (const char* bad : {"C:\\a\"b", "C:\\a\r\nb", "C:\\a\tb"}) {
      ProjectState project = GoldenProject();
      project.*field = bad;
      NoteSequence song = GoldenSong();
      FakeHost host;
      std::string output = "C:\\songs\\out.wav";
      EXPECT_THROW(BuildBatchTexts(host, song, project, "", "C:\\songs\\x.bat", 0, 1, output), BatchFileError);
    }
  }
  // A "%" in a path is kept: doubled in the line, given back once.
  ProjectState project = GoldenProject();
  project.VoiceDir = "C:\\100%voice";
  NoteSequence song = GoldenSong();
  FakeHost host;
  std::string output = "C:\\songs\\out.wav";
  const BatchTexts texts = BuildBatchTexts(host, song, project, "", "C:\\songs\\x.bat", 0, 1, output);
  EXPECT_NE(texts.Main.find("@set oto=C:\\100%%voice\r\n"), std::string::npos);
}

// Unlike the text tests, these write real files, in the folders that BatchWorld provides.
class BatchFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadOtoIni(world.voice.string()); }
  test::BatchWorld world;
};

TEST_F(BatchFilesTest, WritesBothFilesInTheAnsiCodePageAndDropsOldHelpers) {
  // The old files mark the limits of the clean-up: song_helper.bat is replaced and
  // song_helper2.bat removed, but another extension or another base name is left alone.
  const std::string batch = world.Work("song.bat");
  std::ofstream(world.Work("song_helper.bat")) << "old";
  std::ofstream(world.Work("song_helper2.bat")) << "old";
  std::ofstream(world.Work("song_helper.txt")) << "kept";
  std::ofstream(world.Work("other_helper.bat")) << "kept";
  NoteSequence song = MakeSong({{"あ", 960, ""}, {"a", 960, ""}});
  // Taken before the write, because a render may change the song; the second build then starts
  // from the same input as the first.
  NoteSequence copy = song;
  ProjectState project = world.Project();
  FakeHost host;
  std::string output = "out.wav";
  WriteBatchFile(host, song, project, "歌", batch, 0, 1, output);
  std::string out2 = "out.wav";
  const BatchTexts texts = BuildBatchTexts(host, copy, project, "歌", batch, 0, 1, out2);
  // The expected bytes come from a second build of the same input, converted to code page 932, so
  // this checks the writing and encoding and not the batch's content.
  EXPECT_EQ(test::FileBytes(batch), Utf8ToCp932(texts.Main));
  EXPECT_EQ(test::FileBytes(world.Work("song_helper.bat")), Utf8ToCp932(texts.Helper));
  EXPECT_NE(texts.Main.find("@rem project=歌\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(world.work / "song_helper2.bat"));
  EXPECT_TRUE(fs::exists(world.work / "song_helper.txt"));
  EXPECT_TRUE(fs::exists(world.work / "other_helper.bat"));
  // Both calls share this host, so one redraw is the total for the two.
  EXPECT_EQ(host.redraws, 1);
}

TEST_F(BatchFilesTest, AFolderThatCannotBeWrittenIsAnError) {
  NoteSequence song = MakeSong({{"a", 960, ""}});
  FakeHost host;
  std::string output;
  // Told as the folder the system refuses, with its reason, for the user.
  try {
    // The folder "missing" is never created, so the system's reason is ENOENT.
    WriteBatchFile(host, song, world.Project(), "", world.Work("missing/x.bat"), 0, 0, output);
    // Without this, a call that throws nothing would let the test pass.
    ADD_FAILURE() << "written";
  } catch (const RenderPathError& e) {
    EXPECT_EQ(e.what(), WriteRefusedText(world.Work("missing"), std::strerror(ENOENT)));
  }
}

// The extension, in any letter case, decides the batch's place: .nks and .wsq projects use
// temp.bat in the temporary folder, a .bat path is used as it is, and any other name gets ".bat"
// added. The cache folder stays beside the project, replacing a known extension but following an
// unknown one: "c.txt" gives "c.txt.cache". With no path at all, both go to the temporary folder.
TEST_F(BatchFilesTest, ProjectBatchPathsCacheFolderNameAndOutput) {
  const std::string songs = world.Work("songs");
  fs::create_directories(songs);
  const std::string temp = TempDir();
  struct Case {
    std::string path, batch, cache;
  } cases[] = {
      {songs + "/a.nks", temp + "\\temp.bat", songs + "/a.cache"},
      {songs + "/A.NKS", temp + "\\temp.bat", songs + "/A.cache"},
      {songs + "/old.wsq", temp + "\\temp.bat", songs + "/old.cache"},
      {songs + "/b.bat", songs + "/b.bat", songs + "/b.cache"},
      {songs + "/B.Bat", songs + "/B.Bat", songs + "/B.cache"},
      {songs + "/c.txt", songs + "/c.txt.bat", songs + "/c.txt.cache"},
      {songs + "/plain", songs + "/plain.bat", songs + "/plain.cache"},
      {"", temp + "\\temp.bat", temp + "\\temp.cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeHost host;
    ProjectState project = world.Project();
    project.ProjectPath = c.path;
    project.OutFile = "out";
    NoteSequence song = MakeSong({{"a", 960, ""}});
    // A separate copy, since the call replaces it with the path of the batch it wrote.
    std::string path = c.path;
    WriteProjectBatch(host, song, project, path);
    EXPECT_EQ(path, c.batch);
    EXPECT_EQ(project.CacheDir, c.cache);
    EXPECT_EQ(project.OutFile, "out.wav");
    EXPECT_EQ(project.ProjectName, FileNamePart(c.path));
    EXPECT_EQ(host.title_updates, 1);
    EXPECT_TRUE(FileExists(c.batch));
    // The helper must be in the batch's own folder, even when the project lies elsewhere.
    EXPECT_TRUE(FileExists(FolderPart(c.batch) + "/" + BatchHelperName(c.batch)));
  }
  // A named project keeps its name; an output ending in ".WAV" keeps it.
  FakeHost host;
  ProjectState project = world.Project();
  project.ProjectPath = songs + "/a.nks";
  project.ProjectName = "Song";
  project.OutFile = "x.WAV";
  NoteSequence song = MakeSong({{"a", 960, ""}});
  std::string path = project.ProjectPath;
  WriteProjectBatch(host, song, project, path);
  EXPECT_EQ(project.ProjectName, "Song");
  EXPECT_EQ(project.OutFile, "x.WAV");
  // By now the path names the batch in the temporary folder and no longer the .nks project, so
  // this reads the text just written.
  EXPECT_NE(test::FileBytes(path).find("@rem project=Song\r\n"), std::string::npos);
}

}  // namespace
}  // namespace nesk
