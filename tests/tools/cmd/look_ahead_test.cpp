// The interpreter's look-ahead against a strictly ordered run: render
// batches written by the editor's batch writer for generated songs (rests,
// tempo changes, "@" options, a missing sample, notes whose resampler fails,
// a note whose resampler is slow so that later ones finish first), cache on
// and off, run both ways; and hand-written batches in which starting a
// resampler line early would change what the batch does.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "test_files.h"
#include "interpreter.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "quiet_batch_host.h"
#include "render/BatchFile.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "test_wav.h"
#include "test_wait.h"

extern char** environ;

namespace nesk {
namespace {
namespace fs = std::filesystem;


void WriteTone(const fs::path& path, double hz) {
  std::vector<int16_t> samples(11025);
  for (size_t k = 0; k < samples.size(); ++k)
    samples[k] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(k) * hz * 2 * M_PI / 44100));
  testing_wav::WritePcmWav(path.string(), samples);
}

// What a run leaves: the interpreter's status, the output, every file of the
// run's folder but the batches (by name relative to it; a link as the text
// it holds, never followed) and the stand-in's log lines.
struct RunResult {
  int status = -1;
  std::map<std::string, std::string> files;
  std::vector<std::string> log;
};

class World {
 public:
  World() {
    std::string pattern = (fs::temp_directory_path() / "nesk-lookahead-XXXXXX").string();
    root = mkdtemp(pattern.data());
    voice = root / "voice";
    fs::create_directories(voice);
    fs::create_directories(root / "tmp");
    WriteTone(voice / "a.wav", 220);
    WriteTone(voice / "ka.wav", 330);
    WriteTone(voice / "sa.wav", 440);
    WriteTone(voice / "R.wav", 0);
    WriteTone(voice / "あ.wav", 262);
    std::ofstream(voice / "oto.ini", std::ios::binary)
        << Utf8ToCp932("a.wav=a,10,60,100,40,10\r\nka.wav=ka,20,80,100,60,20\r\nsa.wav=sa,20,100,-150,80,30\r\n"
                       "あ.wav=あ,5,50,80,30,5\r\n");
    ResetEditorSettings();
    SetProgramFolder(NESK_BIN_DIR);
    SetTempDir((root / "tmp").string());
    LoadOtoIni(voice.string());
    LoadPrefixMap(voice.string());
  }
  ~World() {
    ResetEditorSettings();
    ClearVoiceData();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Writes the batch for the song into its own folder and runs it.
  // The voice folder is the world's, or `ownVoice` in the run's folder (a
  // copy of the world's, so that the frequency tables the run writes are
  // its own and compared with the run's files).
  RunResult Render(NoteSequence song, const std::string& folder, bool lookAhead, bool ownVoice = false) {
    const fs::path dir = root / folder;
    fs::create_directories(dir);
    ProjectState project;
    project.VoiceDir = ownVoice ? CopyVoice(dir).string() : voice.string();
    project.Tool1 = (fs::path(NESK_BIN_DIR) / "tapejoin").string();
    project.Tool2 = STANDIN_RESAMPLER;
    project.Tempo = 120;
    project.CacheDir = (dir / "歌.cache").string();
    std::string output = (dir / "歌.wav").string();
    const std::string batch = (dir / "歌.bat").string();
    test::QuietBatchHost host;
    WriteBatchFile(host, song, project, "song", batch, 0, song.NoteCount() - 1, output);
    return Run(batch, dir, lookAhead);
  }

  fs::path CopyVoice(const fs::path& dir) const {
    fs::copy(voice, dir / "voice", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir / "voice";
  }

  RunResult Run(const std::string& batch, const fs::path& dir, bool lookAhead) {
    const fs::path log = root / "standin.log";
    fs::remove(log);
    StartOptions options;
    options.workingFolder = dir.string();
    options.environment = {{"NESK_CMD_SEQUENTIAL", lookAhead ? "" : "1"}, {"NESK_LOOKAHEAD_LOG", log.string()}};
    options.nullStdHandles = true;
    RunResult r;
    r.status = RunProcess({NESK_CMD, "/c", ToProcessText(batch)}, options);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = entry.path().lexically_relative(dir).string();
      if (entry.is_symlink()) {
        r.files[name] = "link to " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file() && entry.path().extension() != ".bat") {
        r.files[name] = testing_files::ReadBytes(entry.path().string());
      }
    }
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) r.log.push_back(line);
    return r;
  }

  fs::path root, voice;
};

void ExpectSameRun(const RunResult& ahead, const RunResult& ordered) {
  EXPECT_EQ(ahead.status, ordered.status);
  std::vector<std::string> aheadNames, orderedNames;
  for (const auto& [name, bytes] : ahead.files) aheadNames.push_back(name);
  for (const auto& [name, bytes] : ordered.files) orderedNames.push_back(name);
  ASSERT_EQ(aheadNames, orderedNames);
  for (const auto& [name, bytes] : ordered.files) EXPECT_TRUE(ahead.files.at(name) == bytes) << name << " differs";
}

// The resampler runs of a log, each by its arguments, in sorted order.
std::vector<std::string> Runs(const std::vector<std::string>& log) {
  std::vector<std::string> runs;
  for (const auto& line : log)
    if (line.rfind("start ", 0) == 0) runs.push_back(line.substr(line.find(' ', 6) + 1));
  std::sort(runs.begin(), runs.end());
  return runs;
}

// Whether another resampler started while the slow one ran.
bool OverlapsTheSlowNote(const std::vector<std::string>& log) {
  for (size_t end = 0; end < log.size(); ++end) {
    if (log[end].rfind("end ", 0) != 0 || log[end].find('S') == std::string::npos) continue;
    const std::string pid = log[end].substr(4, log[end].find(' ', 4) - 4);
    size_t start = 0;
    while (start < end && log[start].rfind("start " + pid + " ", 0) != 0) ++start;
    for (size_t k = start + 1; k < end; ++k)
      if (log[k].rfind("start ", 0) == 0) return true;
  }
  return false;
}

// The index in the log of the first resampler start whose arguments hold
// `args` (blank-separated, as the log writes them), or the log's size.
size_t StartOf(const std::vector<std::string>& log, const std::string& args) {
  size_t k = 0;
  while (k < log.size() && !(log[k].rfind("start ", 0) == 0 && (log[k] + " ").find(" " + args + " ") != std::string::npos))
    ++k;
  return k;
}

// Whether the run whose arguments hold `args` started before the first run
// with the flag "S" (the slow one) had ended: before its turn, where the
// slow run comes before it in the batch.
bool StartedBeforeTheSlowOneEnded(const std::vector<std::string>& log, const std::string& args) {
  size_t slowEnd = 0;
  while (slowEnd < log.size() &&
         !(log[slowEnd].rfind("end ", 0) == 0 && log[slowEnd].find('S', 4) != std::string::npos))
    ++slowEnd;
  const size_t start = StartOf(log, args);
  EXPECT_LT(start, log.size()) << args << " never started";
  EXPECT_LT(slowEnd, log.size()) << "no slow run ended";
  return start < slowEnd;
}

// A song of `count` notes drawn from `seed`: the three samples, a Japanese
// named one, rests, a lyric with no sample, lengths of a sixteenth to a whole
// note, own timings and intensities, tempo changes, start points, envelopes,
// "@" options, and resampler flags that make the stand-in fail ("F"). Note 1
// sings and is slow ("S").
NoteSequence GeneratedSong(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  const std::vector<std::string> lyrics{"a", "ka", "sa", "あ", "R", "a", "ka", "zz"};
  const std::vector<int32_t> lengths{240, 480, 960, 1920, 720};
  NoteSequence song;
  for (int i = 0; i < count; ++i) {
    const std::string lyric = i == 1 ? "a" : pick(lyrics);
    const std::string timing = pick({"", "", "40:10:", "::150", "80:30:60"});
    const std::string intensity = pick({"", "", "80"});
    const std::string flags = i == 1 ? "S" : pick({"", "", "", "g-5", "F"});
    const std::string options =
        pick({"", "", "", "tempo=140", "tempo=90", "@myopt=1", "stp=20", "env=0 5 35 0 100 100 0 %"});
    song.Words.push_back(lyric);
    song.Lengs.push_back(lengths[std::uniform_int_distribution<size_t>(0, lengths.size() - 1)(rng)]);
    song.Notes.push_back(36 + static_cast<int32_t>(rng() % 12));
    song.Datas.push_back(timing + "\t" + intensity + "\t\t\t" + flags + "\t" + options);
  }
  return song;
}

struct SongCase {
  uint32_t seed;
  bool cache;
};

class GeneratedSongs : public ::testing::TestWithParam<SongCase> {};

TEST_P(GeneratedSongs, LookAheadLeavesWhatTheOrderedRunLeaves) {
  const SongCase c = GetParam();
  World world;
  EditorSettings().CacheEnable = c.cache;
  const NoteSequence song = GeneratedSong(c.seed, 40);
  const RunResult ordered = world.Render(song, "ordered", false);
  const RunResult ahead = world.Render(song, "ahead", true);
  ASSERT_TRUE(ordered.files.count("歌.wav"));
  ExpectSameRun(ahead, ordered);
  EXPECT_EQ(Runs(ahead.log), Runs(ordered.log));
  EXPECT_FALSE(OverlapsTheSlowNote(ordered.log));
  if (c.cache && cmd::AvailableProcessors() > 1) {
    EXPECT_TRUE(OverlapsTheSlowNote(ahead.log));
  }
  if (!c.cache) return;

  // From the cache: nothing is resampled but the failed notes.
  const RunResult orderedAgain = world.Render(song, "ordered", false);
  const RunResult aheadAgain = world.Render(song, "ahead", true);
  ExpectSameRun(aheadAgain, orderedAgain);
  EXPECT_EQ(Runs(aheadAgain.log), Runs(orderedAgain.log));
  EXPECT_LT(Runs(orderedAgain.log).size(), Runs(ordered.log).size());

  // Some notes changed: their old renders are deleted and made anew.
  NoteSequence changed = song;
  for (int32_t i = 0; i < changed.NoteCount(); i += 3) changed.Lengs[static_cast<size_t>(i)] += 240;
  ExpectSameRun(world.Render(changed, "ahead", true), world.Render(changed, "ordered", false));
}

INSTANTIATE_TEST_SUITE_P(Songs, GeneratedSongs,
                         ::testing::Values(SongCase{1, true}, SongCase{2, true}, SongCase{3, true},
                                           SongCase{1, false}, SongCase{2, false}),
                         [](const auto& info) {
                           return std::string(info.param.cache ? "Cache" : "NoCache") +
                                  std::to_string(info.param.seed);
                         });

// Hand-written batches: a slow resampler line ("S", writing c.wav) comes
// first, and the lines after it either may run beside it or must wait for
// their turn, because running them early would change what an earlier line
// sees or what the line itself reads. The stand-in resampler and the wave
// tool are named by "resamp" and "tool", as in a render batch; "oto" is a
// copy of the voice folder in the run's own folder.
struct HandCase {
  const char* name;
  const char* body;  // after the header that sets oto, resamp, other, tool and out
  int status;        // the batch's exit status, both ways
  // Resampler runs (by their arguments, as the log shows them) that start
  // before the slow one has ended, and runs that must not.
  std::vector<const char*> ahead, inOrder;
  const char* table = nullptr;  // the text of voice/a_wav.frq before the run
  // Folders, then symbolic links (name, target), made in the run's folder.
  std::vector<const char*> folders = {};
  std::vector<std::pair<const char*, const char*>> links = {};
};

#define SLOW "\"%resamp%\" \"%oto%\\ka.wav\" \"c.wav\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
#define JOIN(f) "\"%tool%\" \"%out%\" \"" f "\" 0 480@120.00+0.0 0 0\r\n"

const HandCase kHandCases[] = {
    {"AnEarlierLineReadsTheOutput",
     SLOW JOIN("b.wav") "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" C4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav")
     "\"%resamp%\" \"%oto%\\sa.wav\" \"d.wav\" C4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("d.wav"),
     0, {"sa.wav d.wav"}, {"a.wav b.wav"}},
    {"AnEarlierTestOfTheOutputDecidesAJoin",
     SLOW "if exist b.wav \"%tool%\" \"%out%\" \"%oto%\\ka.wav\" 0 480@120.00+0.0 0 0\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" C4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {"a.wav b.wav"}, {}},
    {"AnEarlierCopyChangesTheInput",
     SLOW "copy /Y \"%oto%\\ka.wav\" /B \"in.wav\" /B\r\n"
     "\"%resamp%\" \"in.wav\" \"b.wav\" C4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}},
    {"AnEarlierResamplerWritesTheInput",
     "\"%resamp%\" \"%oto%\\ka.wav\" \"in.wav\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}},
    {"AnEarlierResamplerWritesTheSameOutput",
     "\"%resamp%\" \"%oto%\\ka.wav\" \"b.wav\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}},
    {"AVariableSetAfterATestOfTheOutput",
     "@set n=C4\r\n" SLOW "if exist c.wav set n=D4\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" %n% 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}},
    {"AnotherProgramWritesTheInput",
     SLOW "\"%other%\" \"%oto%\\ka.wav\" \"in.wav\"\r\n"
     "\"%resamp%\" \"in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}},
    {"TheLastLineFails",
     SLOW JOIN("c.wav") "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"F\" 0 600 40 0 100 100\r\n",
     1, {"a.wav b.wav"}, {}},
    {"TheLastLineIsKilled",
     SLOW JOIN("c.wav") "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"K\" 0 600 40 0 100 100\r\n",
     1, {"a.wav b.wav"}, {}},
    {"ALineThatIsNeverReachedLeavesNothing",
     "goto skip\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n"
     ":skip\r\n" SLOW JOIN("c.wav") "\"%resamp%\" \"%oto%\\sa.wav\" \"d.wav\" C4 100 \"\" 0 600 40 0 100 100\r\n"
     JOIN("d.wav"),
     0, {"sa.wav d.wav"}, {}},
    {"AnEarlierLineDeletesTheInput",
     "copy /Y \"%oto%\\ka.wav\" /B \"in.wav\" /B\r\n" SLOW "del in.wav\r\n"
     "\"%resamp%\" \"in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}},
    {"ADeleteOfAFileNamedLikeTheOutputWithMore",
     "copy /Y \"%oto%\\ka.wav\" /B \"t.wav.bak\" /B\r\n" SLOW "del t.wav.bak\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"t.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("t.wav"),
     0, {"a.wav t.wav"}, {}},
    {"ADeleteThroughALinkedFolder",
     "copy /Y \"%oto%\\ka.wav\" /B \"real\\in.wav\" /B\r\n" SLOW "del alias\\in.wav\r\n"
     "\"%resamp%\" \"real\\in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}, nullptr, {"real"}, {{"alias", "real"}}},
    {"FlagGRebuildsTheTableOfAnEditedSample",
     "\"%resamp%\" \"%oto%\\a.wav\" \"c.wav\" C4 100 \"GS\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"%oto%\\ka.wav\" \"d.wav\" E4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("b.wav")
     JOIN("d.wav"),
     0, {"ka.wav d.wav"}, {"a.wav b.wav"}, "edited by hand"},
    // A note on a sample with no stored table writes one, whatever its flags.
    {"ATestOfAMissingTableBeforeANoteThatWritesIt",
     SLOW "if exist \"%oto%\\a_wav.frq\" \"%tool%\" \"%out%\" \"%oto%\\ka.wav\" 0 480@120.00+0.0 0 0\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}},
    {"AWildcardTestOfAMissingTableBeforeANoteThatWritesIt",
     SLOW "if not exist \"%oto%\\a_*.frq\" \"%tool%\" \"%out%\" \"%oto%\\ka.wav\" 0 480@120.00+0.0 0 0\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}},
    {"ADeleteWhoseDotDotFollowsALinkedFolder",
     "copy /Y \"%oto%\\ka.wav\" /B \"a\\in.wav\" /B\r\n" SLOW JOIN("c.wav") "del L\\..\\in.wav\r\n"
     "\"%resamp%\" \"a\\in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n",
     1, {}, {"in.wav b.wav"}, nullptr, {"a/b"}, {{"L", "a/b"}}},
    {"AProgramTurnsATestedFolderIntoALink",
     "if exist x\\foo.wav rem\r\n\"/bin/rmdir\" x\r\n\"/bin/ln\" -s real x\r\n" SLOW "del x\\o.wav\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"real\\o.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav")
     JOIN("real\\o.wav"),
     0, {"a.wav o.wav"}, {}, nullptr, {"x", "real"}},
    {"AVariableSetAfterAWildcardTestOfTheOutput",
     "@set n=C4\r\n" SLOW "if exist c*.wav set n=D4\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" %n% 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}},
    {"AnEarlierResamplerWritesTheInputThroughALink",
     "copy /Y \"%oto%\\ka.wav\" /B \"in.wav\" /B\r\n"
     "\"%resamp%\" \"%oto%\\ka.wav\" \"lnk.wav\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}, nullptr, {}, {{"lnk.wav", "in.wav"}}},
    // Links whose ends an earlier line makes: the kernel looks each up
    // through the link when the line runs.
    {"AReadThroughALinkToAFileAnEarlierLineMakes",
     "\"%resamp%\" \"%oto%\\ka.wav\" \"made.wav\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"lnk.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("made.wav") JOIN("b.wav"),
     0, {}, {"lnk.wav b.wav"}, nullptr, {}, {{"lnk.wav", "made.wav"}}},
    {"AReadThroughALinkToAFolderAnEarlierLineMakes",
     SLOW "mkdir md\r\n\"%resamp%\" \"%oto%\\ka.wav\" \"md\\in.wav\" C4 100 \"\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"ld\\in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"in.wav b.wav"}, nullptr, {}, {{"ld", "md"}}},
    {"ATableLinkToAFileAnEarlierLineMakes",
     "\"%resamp%\" \"%oto%\\ka.wav\" \"t.frq\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
     "\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}, nullptr, {}, {{"voice/a_wav.frq", "../t.frq"}}},
    // A link no line changes is looked up through as before: the line runs
    // ahead.
    {"AWriteThroughALinkedFolderNoLineChanges",
     SLOW "\"%resamp%\" \"%oto%\\a.wav\" \"alias\\o.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n" JOIN("c.wav")
     JOIN("alias\\o.wav"),
     0, {"a.wav o.wav"}, {}, nullptr, {"real"}, {{"alias", "real"}}},
    // A link an earlier line removes is not looked through (the sample's
    // table is stored: the line only reads).
    {"ADeleteOfALinkedFolderBeforeAReadThroughIt",
     "copy /Y \"%oto%\\ka.wav\" /B \"real\\in.wav\" /B\r\ncopy /Y \"%oto%\\ka.wav\" /B \"real\\in_wav.frq\" /B\r\n"
     SLOW JOIN("c.wav") "del alias\r\n"
     "\"%resamp%\" \"alias\\in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n",
     1, {}, {"in.wav b.wav"}, nullptr, {"real"}, {{"alias", "real"}}},
    // del removes a link, not what it names.
    {"ADeleteOfALinkToALaterOutput",
     SLOW "del lnk.wav\r\n\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n"
     JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}, nullptr, {}, {{"lnk.wav", "b.wav"}}},
    {"AWildcardDeleteOfALinkToALaterOutput",
     SLOW "del ln*.wav\r\n\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n"
     JOIN("c.wav") JOIN("b.wav"),
     0, {}, {"a.wav b.wav"}, nullptr, {}, {{"lnk.wav", "b.wav"}}},
    // Only the wave tool built beside the interpreter is known; any other
    // program may do anything, whatever variable names it.
    {"AnotherProgramNamedAsTheWaveTool",
     "copy /Y \"%oto%\\ka.wav\" /B \"in.wav\" /B\r\n" SLOW JOIN("c.wav")
     "@set wave=%tool%\r\n@set tool=/bin/sh\r\n\"%tool%\" -c \"rm in.wav\"\r\n@set tool=%wave%\r\n"
     "\"%resamp%\" \"in.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n",
     1, {}, {"in.wav b.wav"}},
    // mkdir makes every missing folder on the way.
    {"AMakeOfANestedFolderMakesItsParent",
     SLOW "mkdir F\\sub\r\n\"%resamp%\" \"%oto%\\a.wav\" \"F\\o.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n"
     JOIN("c.wav") JOIN("F\\o.wav"),
     0, {}, {"a.wav o.wav"}},
};

#undef SLOW
#undef JOIN

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class HandWritten : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandWritten, RunsAsInOrder) {
  const HandCase& c = GetParam();
  World world;
  RunResult runs[2];
  for (int ahead = 0; ahead < 2; ++ahead) {
    const fs::path dir = world.root / (ahead ? "ahead" : "ordered");
    fs::create_directories(dir);
    const fs::path voice = world.CopyVoice(dir);
    if (c.table) std::ofstream(voice / "a_wav.frq", std::ios::binary) << c.table;
    for (const char* folder : c.folders) fs::create_directories(dir / folder);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
    const std::string header = "@set oto=" + voice.string() + "\r\n@set resamp=" STANDIN_RESAMPLER
                               "\r\n@set other=/bin/cp\r\n@set tool=" +
                               (fs::path(NESK_BIN_DIR) / "tapejoin").string() + "\r\n@set out=out.wav\r\n";
    std::ofstream(dir / "hand.bat", std::ios::binary) << header << c.body;
    runs[ahead] = world.Run((dir / "hand.bat").string(), dir, ahead == 1);
  }
  ASSERT_TRUE(runs[0].files.count("out.wav.dat"));
  EXPECT_EQ(runs[0].status, c.status);
  ExpectSameRun(runs[1], runs[0]);
  // Nothing was run that the ordered run did not run.
  EXPECT_EQ(Runs(runs[1].log), Runs(runs[0].log));
  if (cmd::AvailableProcessors() < 2) return;
  for (const char* args : c.ahead) EXPECT_TRUE(StartedBeforeTheSlowOneEnded(runs[1].log, args)) << args;
  for (const char* args : c.inOrder) EXPECT_FALSE(StartedBeforeTheSlowOneEnded(runs[1].log, args)) << args;
}

INSTANTIATE_TEST_SUITE_P(Batches, HandWritten, ::testing::ValuesIn(kHandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where in the log the first resampler run whose arguments hold a word
// beginning with `head` started and ended (the log's size when it did not).
struct Span {
  size_t start, end;
};
Span RunSpan(const std::vector<std::string>& log, const std::string& head) {
  Span span{log.size(), log.size()};
  std::string pid;
  for (size_t k = 0; k < log.size(); ++k) {
    const std::string& line = log[k];
    if (span.start == log.size() && line.rfind("start ", 0) == 0 && line.find(" " + head) != std::string::npos) {
      span.start = k;
      pid = line.substr(6, line.find(' ', 6) - 6);
    } else if (!pid.empty() && line.rfind("end " + pid + " ", 0) == 0) {
      span.end = k;
      break;
    }
  }
  return span;
}

// Notes whose flags may write their sample's frequency table, in a batch the
// editor writes: six notes on one sample, the first slow. The song, the notes
// and the tables equal the ordered run's, and no note on that sample runs
// beside a note that may write its table.
struct TableCase {
  const char* name;
  std::vector<const char*> flags;  // per note
  const char* frq;                 // the stored table before the run, or none
};

const TableCase kTableCases[] = {
    {"FirstRebuildsAnEditedTable", {"GS", "", "", "", "", ""}, "edited by hand"},
    {"FirstBuildsAnotherWayWhereNoneIs", {"IS", "", "", "", "", ""}, nullptr},
    {"FirstWritesTheTextFormAndThirdRebuilds", {"TS", "", "G", "", "", ""}, "edited by hand"},
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class TableFlags : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableFlags, NotesOnTheSampleWaitForTheNoteThatMayWriteItsTable) {
  const TableCase& c = GetParam();
  if (cmd::AvailableProcessors() < 2) GTEST_SKIP() << "one processor: every note runs in its turn";
  World world;
  EditorSettings().CacheEnable = true;
  if (c.frq) std::ofstream(world.voice / "a_wav.frq", std::ios::binary) << c.frq;
  NoteSequence song;
  for (size_t i = 0; i < c.flags.size(); ++i) {
    song.Words.push_back("a");
    song.Lengs.push_back(480);
    song.Notes.push_back(40 + static_cast<int32_t>(i));
    song.Datas.push_back(std::string("\t\t\t\t") + c.flags[i] + "\t");
  }
  const RunResult ordered = world.Render(song, "ordered", false, true);
  const RunResult ahead = world.Render(song, "ahead", true, true);
  ASSERT_TRUE(ordered.files.count("歌.wav"));
  ASSERT_TRUE(ordered.files.count("voice/a_wav.frq"));
  ExpectSameRun(ahead, ordered);
  EXPECT_EQ(Runs(ahead.log), Runs(ordered.log));
  // Each note's run by its cache name, "<index>_a_...".
  for (size_t w = 0; w < c.flags.size(); ++w) {
    if (std::string(c.flags[w]).find_first_of("GIT") == std::string::npos) continue;
    const Span writer = RunSpan(ahead.log, std::to_string(w) + "_a_");
    ASSERT_LT(writer.end, ahead.log.size());
    for (size_t i = 0; i < c.flags.size(); ++i) {
      if (i == w) continue;
      const Span note = RunSpan(ahead.log, std::to_string(i) + "_a_");
      ASSERT_LT(note.end, ahead.log.size()) << "note " << i;
      // A note before the writer has ended when it starts; a note after it
      // starts once it has ended.
      if (i < w) {
        EXPECT_LT(note.end, writer.start) << "note " << i << " ran beside note " << w;
      } else {
        EXPECT_GT(note.start, writer.end) << "note " << i << " ran beside note " << w;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, TableFlags, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a process has ended (gone, or a zombie nobody collected yet).
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

using test::WaitFor;

// Starts `program` /c `batch` in `dir` as an untidy starter would: SIGPIPE
// and SIGCHLD ignored, SIGUSR2 and SIGTERM blocked, descriptor 9 left open;
// with `groupLeader`, as the leader of a process group of its own. Gives the
// process id (-1 when it cannot be started).
pid_t StartUntidily(const std::string& program, const std::string& batch, const fs::path& dir,
                    std::vector<std::string> env, bool groupLeader) {
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program, run = "/c", file = batch, folder = dir.string();
  char* argv[] = {path.data(), run.data(), file.data(), nullptr};
  const int open = ::open("/dev/null", O_RDONLY);
  if (open < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    if ((groupLeader && setpgid(0, 0) != 0) || dup2(open, 9) < 0 || chdir(folder.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  ::close(open);
  if (groupLeader && pid > 0) setpgid(pid, pid);  // settled before the caller signals the group
  return pid;
}

// A batch of twelve notes with the cache on, in `dir`, whose first note's
// resampler runs until it is stopped (with `spawns`, after starting a
// program of its own that does the same). Their sample's table is stored, so
// that the notes after the first may run beside it.
std::string WriteLongFirstNoteBatch(World& world, const fs::path& dir, bool spawns) {
  EditorSettings().CacheEnable = true;
  std::ofstream(world.voice / "a_wav.frq", std::ios::binary) << "stored";
  NoteSequence song;
  for (int i = 0; i < 12; ++i) {
    song.Words.push_back("a");
    song.Lengs.push_back(960);
    song.Notes.push_back(36 + i);
    song.Datas.push_back(i == 0 ? (spawns ? "\t\t\t\tWP\t" : "\t\t\t\tW\t") : "");
  }
  fs::create_directories(dir);
  ProjectState project;
  project.VoiceDir = world.voice.string();
  project.Tool1 = (fs::path(NESK_BIN_DIR) / "tapejoin").string();
  project.Tool2 = STANDIN_RESAMPLER;
  project.Tempo = 120;
  project.CacheDir = (dir / "song.cache").string();
  std::string output = (dir / "song.wav").string();
  const std::string batch = (dir / "song.bat").string();
  test::QuietBatchHost host;
  WriteBatchFile(host, song, project, "song", batch, 0, song.NoteCount() - 1, output);
  return batch;
}

struct StopCase {
  const char* name;
  int signal;
  bool groupLeader;  // started as the editor starts it
  bool lookAhead;
  bool untidyStarter = false;  // started by StartUntidily (the stop blocked)
  // The first note's resampler starts a program of its own, which only the
  // signal to the group reaches.
  bool grandchild = false;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stopping : public ::testing::TestWithParam<StopCase> {};

// Whether a process is the resampler stand-in (or the program it started).
bool IsStandIn(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  return text.find("lookahead_resampler") != std::string::npos;
}

// Stopped while the first note's resampler runs (and, with the look-ahead,
// later notes' have run ahead), the interpreter leaves none of them running;
// stopped by a signal it can answer, it also removes the renders of the notes
// it never reached, and ends by that signal. Leading its group, it ends the
// group (and so what its programs started) before it ends itself. The first
// note's resampler never ends on its own.
TEST_P(Stopping, EveryProgramEndsWithTheInterpreter) {
  const StopCase& c = GetParam();
  if (c.lookAhead && cmd::AvailableProcessors() < 2) GTEST_SKIP() << "one processor: nothing runs ahead";
  World world;
  const fs::path dir = world.root / "stop";
  const std::string batch = WriteLongFirstNoteBatch(world, dir, c.grandchild);
  const fs::path log = world.root / "standin.log";
  StartOptions options;
  options.workingFolder = dir.string();
  options.environment = {{"NESK_CMD_SEQUENTIAL", c.lookAhead ? "" : "1"}, {"NESK_LOOKAHEAD_LOG", log.string()}};
  options.nullStdHandles = true;
  options.newProcessGroup = c.groupLeader;
  int32_t pid = 0;
  if (c.untidyStarter) {
    pid = StartUntidily(NESK_CMD, batch, dir,
                        {"NESK_CMD_SEQUENTIAL=" + std::string(c.lookAhead ? "" : "1"),
                         "NESK_LOOKAHEAD_LOG=" + log.string()},
                        c.groupLeader);
    ASSERT_GT(pid, 0);
  } else {
    ASSERT_TRUE(StartProcess({NESK_CMD, "/c", batch}, options, pid));
  }
  std::vector<pid_t> started;
  int ended = 0, spawned = 0;
  auto readLog = [&] {
    started.clear();
    ended = spawned = 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("start ", 0) == 0) started.push_back(std::stoi(line.substr(6)));
      if (line.rfind("spawn ", 0) == 0) started.push_back(std::stoi(line.substr(6))), ++spawned;
      ended += line.rfind("end ", 0) == 0;
    }
    if (c.grandchild && spawned == 0) return false;
    return c.lookAhead ? started.size() >= 3 && ended >= 1 : !started.empty();
  };
  ASSERT_TRUE(WaitFor(readLog));
  kill(pid, c.signal);
  // How it ended, seen before it is collected (its group cannot be reused).
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(info.si_code, CLD_KILLED);
  EXPECT_EQ(info.si_status, c.signal);
  if (c.groupLeader && c.signal != SIGKILL) {
    EXPECT_TRUE(WaitFor([&] { return !ProcessGroupRunning(pid); }));
  }
  waitpid(pid, nullptr, 0);
  readLog();
  for (pid_t p : started) EXPECT_TRUE(WaitFor([&] { return Ended(p); })) << "resampler " << p << " still runs";
  // What a fault left running goes now.
  for (pid_t p : started)
    if (!Ended(p) && IsStandIn(p)) kill(p, SIGKILL);
  if (c.signal != SIGKILL) {
    // The first note had not ended: no note was reached, though later ones
    // were rendered ahead.
    int renders = 0;
    for (const auto& entry : fs::directory_iterator(dir / "song.cache")) renders += entry.path().extension() == ".wav";
    EXPECT_EQ(renders, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopping,
                         ::testing::Values(StopCase{"Terminated", SIGTERM, false, true},
                                           StopCase{"Killed", SIGKILL, false, true},
                                           StopCase{"TerminatedAsGroupLeader", SIGTERM, true, true, false, true},
                                           StopCase{"TerminatedAsGroupLeaderInOrder", SIGTERM, true, false, false, true},
                                           StopCase{"HungUpAsGroupLeader", SIGHUP, true, true},
                                           StopCase{"TerminatedAfterAStarterBlockedIt", SIGTERM, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The programs the interpreter starts ahead and those it runs in order are
// started alike: whatever the interpreter's own starter ignores (SIGPIPE,
// SIGCHLD; the interpreter itself ignores SIGXFSZ), blocks (SIGUSR2) or
// leaves open (descriptor 9), every program gets every signal at its default
// action, none blocked, and no descriptor but the standard ones. The
// interpreter still gets each program's exit status.
TEST(Children, ProgramsStartedAheadAndInOrderSeeTheSameSignalsAndDescriptors) {
  World world;
  std::map<std::string, std::string> states[2];
  for (int ahead = 0; ahead < 2; ++ahead) {
    const fs::path dir = world.root / (ahead ? "ahead" : "ordered");
    fs::create_directories(dir);
    std::ofstream(dir / "hand.bat", std::ios::binary)
        << "@set oto=" << world.voice.string() << "\r\n@set resamp=" STANDIN_RESAMPLER "\r\n@set tool="
        << (fs::path(NESK_BIN_DIR) / "tapejoin").string()
        << "\r\n@\"%resamp%\" \"%oto%\\ka.wav\" \"c.wav\" C4 100 \"S\" 0 600 40 0 100 100\r\n"
           "@\"%resamp%\" \"%oto%\\a.wav\" \"b.wav\" D4 100 \"\" 0 600 40 0 100 100\r\n"
           "@\"%tool%\" \"out.wav\" \"c.wav\" 0 480@120.00+0.0 0 0\r\n"
           "@\"%tool%\" \"out.wav\" \"b.wav\" 0 480@120.00+0.0 0 0\r\n";
    const fs::path log = world.root / "standin.log";
    fs::remove(log);
    const pid_t pid = StartUntidily(NESK_CMD, (dir / "hand.bat").string(), dir,
                                    {"NESK_CMD_SEQUENTIAL=" + std::string(ahead ? "" : "1"),
                                     "NESK_LOOKAHEAD_LOG=" + log.string(), "NESK_LOOKAHEAD_STATE=1"},
                                    false);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
      if (line.rfind("state ", 0) == 0) states[ahead][line.substr(6, line.find(' ', 6) - 6)] = line;
    }
    if (ahead && cmd::AvailableProcessors() > 1) {
      EXPECT_TRUE(StartedBeforeTheSlowOneEnded(lines, "a.wav b.wav"));
    }
  }
  ASSERT_EQ(states[0].size(), 2u);
  EXPECT_EQ(states[1], states[0]);
  for (const auto& [output, state] : states[1]) {
    EXPECT_NE(state.find("SigBlk: 0000000000000000"), std::string::npos) << state;
    EXPECT_NE(state.find("SigIgn: 0000000000000000"), std::string::npos) << state;
    EXPECT_EQ(state.find("fd:"), std::string::npos) << state;
  }
}

// A wait for a program that fails (here: with SIGCHLD ignored, the system
// collects the program itself) makes the line fail; it never counts as a
// success.
TEST(Children, AWaitThatFailsIsAFailedLine) {
  std::ostringstream out, err;
  cmd::Interpreter interpreter(out, err);
  interpreter.variables().Load(environ);
  const std::string line = "\"" NESK_CMD "\" /c rem";
  ASSERT_EQ(interpreter.RunCommand(line), 0);
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &old);
  const int status = interpreter.RunCommand(line);
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("failed"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace nesk
