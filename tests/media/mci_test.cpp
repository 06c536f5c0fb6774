/*
 * Checks the text-command sound layer at several depths: whole command strings on a null device,
 * the routines that take a path, and MciEngine itself over a recording back-end. The string tests
 * and routines reach their device through the global set by SetSoundDevice, so each test that
 * installs its own device clears the global before that device goes out of scope. Time moves only
 * when a test calls Advance, which makes every expected position exact. The alias and parser tests
 * need no device at all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "media/MciEngine.h"
#include "media_test_util.h"
#include "services/MciSound.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;

// Creates the parent folder first, so other/temp.wav needs no step of its own. The stream is a
// temporary that closes at the end of its statement, so the file is complete on disk when the
// function returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder with temp.wav (1000 ms), other/temp.wav (2000 ms, same base name),
// a.b.wav (500 ms) and bad.wav (not a wave), and a null sound device on a
// clock the test moves by hand.
class MciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string; afterwards it
    // holds the name of the folder actually made.
    std::string pattern = (fs::temp_directory_path() / "nesk-mci-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    WriteFile(dir_ / "temp.wav", test::SilentWave(1000));
    WriteFile(dir_ / "other" / "temp.wav", test::SilentWave(2000));
    WriteFile(dir_ / "a.b.wav", test::SilentWave(500));
    // The RIFF and WAVE marks are there but no usable chunk follows. Opening it therefore fails
    // with another code (E296) than a file that does not exist (E275).
    WriteFile(dir_ / "bad.wav", "RIFF....WAVEjunk");
    // The lambda reads now_us_ anew at each call, so changing the member is enough to move the
    // device's time.
    device_ = CreateNullSoundDevice([this] { return now_us_; });
    SetSoundDevice(device_.get());
  }
  void TearDown() override {
    // The global holds a plain pointer to device_, which dies with the fixture; clearing it here
    // keeps it from dangling into the next test.
    SetSoundDevice(nullptr);
    fs::remove_all(dir_);
  }
  // The folder as a path text joined with backslashes, as the editor writes them.
  std::string In(const std::string& name) { return dir_.string() + "\\" + name; }
  // The clock counts microseconds: Advance(250) adds 250,000.
  void Advance(int ms) { now_us_ += int64_t(ms) * 1000; }

  fs::path dir_;
  // With a start other than zero, a position taken from the raw clock instead of from the start of
  // play would show up as 5000 where 0 is expected.
  int64_t now_us_ = 5'000'000;
  std::unique_ptr<SoundDevice> device_;
};

// Each step moves the clock, sends one command text and expects its reply,
// or "E<code>" for an error. "{dir}" stands for the fixture folder.
TEST_F(MciTest, CommandStringsAnswerWithModesPositionsAndErrors) {
  // The clock moves before the command is sent, so a row of 250 with a position query reads the
  // position 250 ms later.
  struct Step {
    int advance_ms;
    std::string command;
    std::string expected;
  };
  // The rows form one session and each depends on the state left by those before it, so a row put
  // in or moved changes later expectations. Positions add up only while playing: 250 + 10 = 260,
  // unchanged over the 500 ms pause, then 360 after 100 more. The file lasts 1000 ms, so advancing
  // 2000 ms still ends at 1000. The 500 ms a.b.wav is over after 100 + 500 ms, and its device is
  // gone with it.
  const Step steps[] = {
      {0, "Status \"temp\" mode", "E263"},  // never opened
      {0, "Open \"{dir}/temp.wav\" alias temp", ""},
      {0, "Status \"temp\" mode", "stopped"},
      {0, "Status \"temp\" position", "0"},
      {0, "Play \"temp\"", ""},
      {250, "Status \"temp\" position", "250"},
      {0, "status \"TEMP\" MODE", "playing"},  // words and aliases in any case
      {0, "Play \"temp\"", ""},                // playing already: carries on
      {10, "Status \"temp\" position", "260"},
      {0, "Pause \"temp\"", ""},
      {500, "Status \"temp\" mode", "paused"},
      {0, "Status \"temp\" position", "260"},  // a pause keeps the position
      {0, "Play \"temp\"", ""},                // resumes
      {100, "Status \"temp\" position", "360"},
      {0, "Seek \"temp\" to start", ""},       // a seek stops
      {0, "Status \"temp\" mode", "stopped"},
      {0, "Status \"temp\" position", "0"},
      {0, "Play \"temp\"", ""},
      {2000, "Status \"temp\" mode", "stopped"},  // played to its end
      {0, "Status \"temp\" position", "1000"},
      {0, "Play \"temp\"", ""},                   // at the end nothing is left to play
      {0, "Status \"temp\" mode", "stopped"},
      {0, "Seek \"temp\" to 600", ""},
      {0, "Status \"temp\" position", "600"},
      {0, "Play \"temp\"", ""},
      {50, "Stop \"temp\"", ""},
      {0, "Status \"temp\" mode", "stopped"},
      {0, "Status \"temp\" position", "650"},
      {0, "Seek \"temp\" to end", ""},
      {0, "Status \"temp\" position", "1000"},
      {0, "Seek \"temp\" to 5000", "E282"},
      {0, "Seek \"temp\"", "E273"},
      {0, "Status \"temp\"", "E273"},
      {0, "Status \"temp\" volume", "E259"},
      {0, "Rewind \"temp\"", "E261"},
      {0, "Play \"temp", "E300"},  // unclosed quote
      {0, "Open \"{dir}/temp.wav\" alias temp", "E289"},
      {0, "Open \"{dir}/other/temp.wav\" alias temp", "E289"},  // same base name, same alias
      {0, "Open \"{dir}/missing.wav\" alias missing", "E275"},
      {0, "Open \"{dir}/bad.wav\" alias bad", "E296"},
      {0, "Status \"bad\" mode", "E263"},
      {0, "Close \"temp\"", ""},
      {0, "Status \"temp\" mode", "E263"},
      {0, "Play \"temp\"", "E263"},
      {0, "Pause \"temp\"", "E263"},
      {0, "Close \"temp\"", "E263"},
      // A play naming the file itself opens it for as long as it plays.
      {0, "Play \"{dir}/a.b.wav\"", ""},
      {100, "Status \"{dir}/a.b.wav\" mode", "playing"},
      {500, "Status \"{dir}/a.b.wav\" mode", "E263"},
      {0, "Play \"{dir}/missing.wav\"", "E263"},
  };
  for (const Step& step : steps) {
    std::string command = step.command;
    // Searches again after each replacement until no mark is left; 5 is the length of the mark.
    for (size_t at; (at = command.find("{dir}")) != std::string::npos;) command.replace(at, 5, dir_.string());
    Advance(step.advance_ms);
    std::string reply;
    uint32_t code = MciSendString(command, &reply);
    // A success is compared by its reply, an error by its code alone, so an empty expectation
    // means that the command succeeded and answered nothing.
    EXPECT_EQ(code == MCI_OK ? reply : "E" + std::to_string(code), step.expected) << step.command;
  }
}

TEST_F(MciTest, RoutinesDriveTheDeviceByAliasAndReportFailuresAsNg) {
  // Both paths reduce to the alias temp, so every routine given either of them addresses the same
  // open device.
  const std::string first = In("temp.wav");
  const std::string second = In("other\\temp.wav");
  EXPECT_EQ(MciMode(first).substr(0, 3), "NG:");
  EXPECT_EQ(MciMode(first), "NG:The device is not open.");

  MciOpen(first);
  MciOpen(second);  // same alias: fails silently, the first stays open
  EXPECT_EQ(MciMode(first), "stopped");
  // The end position equals the length of the open file, which tells the two apart: 1000 for the
  // first, 2000 for the second.
  EXPECT_EQ(MciSendString("Seek \"temp\" to end"), MCI_OK);
  EXPECT_EQ(MciStatus(second, "position"), "1000");  // the 1000 ms file answers

  EXPECT_EQ(MciSendString("Seek \"temp\" to start"), MCI_OK);
  MciPlay(first);
  Advance(300);
  EXPECT_EQ(MciMode(first), "playing");
  EXPECT_EQ(MciStatus(first, "position"), "300");
  MciPause(first);
  EXPECT_EQ(MciMode(first), "paused");
  MciClose(first);
  EXPECT_EQ(MciMode(first).substr(0, 3), "NG:");

  MciOpen(In("a.b.wav"));
  EXPECT_EQ(MciSendString("Status \"a.b\" mode"), MCI_OK);
  MciClose(In("missing.wav"));  // nothing open under that alias: no effect, no report
  EXPECT_EQ(MciMode(In("a.b.wav")), "stopped");
}

TEST_F(MciTest, NoDeviceInstalledIsAnNgReplyWithTheFixedText) {
  // Takes away the device installed by SetUp. Opening and playing must then simply return, and the
  // mode query falls back to the fixed text because there is no device to ask for an error text.
  SetSoundDevice(nullptr);
  MciOpen(In("temp.wav"));
  PlaySoundFile(In("temp.wav"));
  EXPECT_EQ(MciMode(In("temp.wav")), "NG:Error (文字列が取れません)");
}

TEST(MciAlias, IsTheFileNameWithoutItsLastExtension) {
  // Both kinds of slash end a folder name, even mixed in one path, and only a dot in the last part
  // counts: in C:\dir.x\file the dot belongs to the folder, so the alias is file.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\voice\\temp.wav", "temp"},
      {"C:\\voice\\a.b.wav", "a.b"},
      {"name", "name"},
      {"C:\\dir.x\\file", "file"},
      {"/tmp\\nesk1\\temp.wav", "temp"},
      {"/tmp/nesk1/temp.wav", "temp"},
  };
  for (const auto& [path, alias] : cases) EXPECT_EQ(MciAliasOf(path), alias) << path;
}

// A device that records the command texts and answers from a script.
class RecordingDevice : public SoundDevice {
 public:
  // Gives every command the same scripted answer and code, and fills the reply even when the code
  // is an error, so a caller that used the reply of a failed command would be noticed.
  uint32_t SendCommand(const MciCommand& command, std::string& reply) override {
    sent.push_back(FormatMciCommand(command));
    reply = answer;
    return code;
  }
  // Only code 7 has a text. The length 9 is given because the text contains a NUL, at which
  // construction from a plain literal would stop: 4 + 1 + 4 characters.
  bool GetErrorText(uint32_t c, std::string& text) override {
    if (c != 7) return false;
    text = std::string("busy\0rest", 9);
    return true;
  }
  // Logged in the same list as the commands, so a test sees the order of both.
  bool PlaySound(std::string_view path) override {
    sent.push_back("PlaySound " + std::string(path));
    return true;
  }
  std::vector<std::string> sent;
  std::string answer;
  uint32_t code = 0;
};

TEST(MciRoutines, SendTheCommandTextsWithTheAliasQuotedExceptInOpen) {
  RecordingDevice device;
  SetSoundDevice(&device);
  const std::string path = "C:\\PROGRA~1\\TEMP1\\temp.wav";
  MciOpen(path);
  MciClose(path);
  MciPlay(path);
  MciPause(path);
  MciMode(path);
  MciStatus(path, "position");
  PlaySoundFile(path);
  SetSoundDevice(nullptr);
  const std::vector<std::string> expected = {
      "Open \"C:\\PROGRA~1\\TEMP1\\temp.wav\" alias temp",
      "Close \"temp\"",
      "Play \"temp\"",
      "Pause \"temp\"",
      "Status \"temp\" mode",
      "Status \"temp\" position",
      "PlaySound C:\\PROGRA~1\\TEMP1\\temp.wav",
  };
  EXPECT_EQ(device.sent, expected);
}

TEST(MciRoutines, StatusRepliesStopAtTheFirstNul) {
  RecordingDevice device;
  SetSoundDevice(&device);
  device.answer = std::string("playing\0junk", 12);
  EXPECT_EQ(MciMode("temp.wav"), "playing");
  // The answer still holds the playing text, so the reply expected next can only come from
  // GetErrorText, cut at its NUL.
  device.code = 7;  // an error with a text
  EXPECT_EQ(MciMode("temp.wav"), "NG:busy");
  device.code = 8;  // an error without one
  EXPECT_EQ(MciMode("temp.wav"), "NG:Error (文字列が取れません)");
  SetSoundDevice(nullptr);
}

TEST(MciCommandText, ParsesQuotedDevicesAndWordsAndRejectsBrokenTexts) {
  // One object is reused for all parses, so the second comparison also shows that the words of the
  // first, alias and a, are replaced and not added to.
  MciCommand command;
  ASSERT_TRUE(ParseMciCommand("Open \"C:\\my voice\\a.wav\" alias a", command));
  EXPECT_EQ(command, (MciCommand{"Open", "C:\\my voice\\a.wav", {"alias", "a"}}));
  ASSERT_TRUE(ParseMciCommand("  Seek  temp   to start ", command));
  EXPECT_EQ(command, (MciCommand{"Seek", "temp", {"to", "start"}}));
  // Formatting yields one fixed form: the device gets quotes even if the text had none, and runs
  // of spaces shrink to one.
  EXPECT_EQ(FormatMciCommand(command), "Seek \"temp\" to start");
  for (const char* broken : {"", "Play", "Play \"temp", "   "}) {
    EXPECT_FALSE(ParseMciCommand(broken, command)) << broken;
  }
}

// A back-end that records what its streams are told.
class RecordingBackend : public AudioBackend {
 public:
  // Refers to the log and busy flag of its back-end, so the back-end must outlive its streams. All
  // streams share that one flag.
  struct Stream : AudioStream {
    Stream(std::vector<std::string>& log, int id, bool& busy) : log(log), id(id), busy(busy) {}
    void Start(std::shared_ptr<const WaveData>, size_t from) override {
      log.push_back(std::to_string(id) + " start " + std::to_string(from));
    }
    void Stop() override { log.push_back(std::to_string(id) + " stop"); }
    bool Busy() const override { return busy; }
    std::vector<std::string>& log;
    int id;
    bool& busy;
  };
  std::unique_ptr<AudioStream> CreateStream() override {
    // Ids count from 1 in the order of creation.
    return std::make_unique<Stream>(log, ++streams, busy);
  }
  std::vector<std::string> log;
  int streams = 0;
  bool busy = false;
};

TEST_F(MciTest, PlaybackResumesAtTheFrameOfThePauseAndPlaySoundCutsOffTheLastSound) {
  auto backend = std::make_unique<RecordingBackend>();
  // The engine takes ownership of the back-end, so this pointer is valid only while the engine
  // lives.
  RecordingBackend* rec = backend.get();
  MciEngine engine(std::move(backend), [this] { return now_us_; });
  std::string reply;
  MciCommand open{"Open", In("temp.wav"), {"alias", "t"}};
  ASSERT_EQ(engine.SendCommand(open, reply), MCI_OK);
  engine.SendCommand({"Play", "t", {}}, reply);
  Advance(250);
  engine.SendCommand({"Pause", "t", {}}, reply);
  engine.SendCommand({"Play", "t", {}}, reply);  // 250 ms at 8000 Hz
  EXPECT_TRUE(engine.PlaySound(In("a.b.wav")));
  EXPECT_TRUE(engine.PlaySound(In("a.b.wav")));
  EXPECT_FALSE(engine.PlaySound(In("missing.wav")));
  // Stream 1 plays the opened file and stream 2 the PlaySound files. The resume frame is 250 ms ×
  // 8 frames = 2000. Every PlaySound stops stream 2 before anything else, so the missing file
  // still silences the last sound and leaves a stop with no start after it.
  const std::vector<std::string> expected = {"1 start 0", "1 stop",   "1 start 2000", "2 stop",
                                             "2 start 0", "2 stop",   "2 start 0",    "2 stop"};
  EXPECT_EQ(rec->log, expected);
}

TEST_F(MciTest, PlayingLastsUntilTheDeviceHasPlayedOutItsTail) {
  auto backend = std::make_unique<RecordingBackend>();
  RecordingBackend* rec = backend.get();
  MciEngine engine(std::move(backend), [this] { return now_us_; });
  std::string reply;
  ASSERT_EQ(engine.SendCommand({"Open", In("temp.wav"), {"alias", "t"}}, reply), MCI_OK);
  engine.SendCommand({"Play", "t", {}}, reply);
  // From here the back-end claims to be still sounding. At 1100 ms the 1000 ms file is over by the
  // clock, yet the mode stays playing while the position is held at the file's length.
  rec->busy = true;
  Advance(1100);
  engine.SendCommand({"Status", "t", {"mode"}}, reply);
  EXPECT_EQ(reply, "playing");
  engine.SendCommand({"Status", "t", {"position"}}, reply);
  EXPECT_EQ(reply, "1000");
  // The clock does not move again; the flag alone turns the mode to stopped.
  rec->busy = false;
  engine.SendCommand({"Status", "t", {"mode"}}, reply);
  EXPECT_EQ(reply, "stopped");
}

}  // namespace
}  // namespace nesk
