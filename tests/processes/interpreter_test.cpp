// The command interpreter, run in this process on small batch texts; the
// programs it starts are argv_probe, which records its arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <sstream>

#include "interpreter.h"
#include "interpreter_internal.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "probe_records.h"

// Runs cmd::Interpreter on whole batch files in a scratch folder and judges it by what is left
// behind: the probe's records, the files on disk, and the echo and error streams. Two tables feed
// parameterized tests, kCases for batches that run and kRefused for single lines that must be
// turned down. The other tests cover what a row cannot express: memory use, an id that belongs to
// someone else's process, splitting and expansion alone, text encoding, and the program search.
// Runs in this process set variables and the current folder before RunBatchFile, because the batch
// finds its files and the probe through them.
extern char** environ;

namespace nesk {
namespace {

using testing_processes::ReadFileBytes;
using testing_processes::ReadRecords;
using testing_processes::ScratchTest;
using testing_processes::WriteFileBytes;

// Both markers share the value slot of BatchCase::after with real file content and are told apart
// by their text, so a row cannot expect a file whose content is exactly one of them.
constexpr const char* kNone = "<none>";  // the path must not exist
constexpr const char* kDir = "<dir>";    // the path must be a folder

// An interpreter run in folder, with the environment, the probe program as
// %probe% and the file the probe records its arguments in.
void InScratchFolder(cmd::Interpreter& interpreter, const std::string& folder, const std::string& records) {
  // Loaded first, so that the values set below win over variables of the same name inherited from
  // the test process.
  interpreter.variables().Load(environ);
  interpreter.variables().Set("probe", ARGV_PROBE);
  interpreter.variables().Set("ARGV_PROBE_OUT", records);
  // main.bat and the relative paths in the batch texts are looked up from this folder, so it has
  // to be set before RunBatchFile.
  interpreter.SetCurrentFolder(folder);
}

// One row: the state before the run, the batch texts, and what must hold afterwards. records is
// compared whole and in order, so a program that should not have started fails the row, while
// after looks only at the paths it names.
struct BatchCase {
  const char* name;
  std::map<std::string, std::string> files;    // made before the run; a name ending "/" is a folder
  std::map<std::string, std::string> batches;  // UTF-8 texts written in CP932 with CR LF; main.bat runs
  std::vector<std::string> params;             // %1...
  // Each started program: its arguments, and "env:NAME=value" lines.
  std::vector<std::vector<std::string>> records;
  std::map<std::string, std::string> after;  // content, kNone or kDir
  std::vector<std::string> errors;           // parts of the error stream
  // Defaulted so that a row may end early; an empty string switches its check off.
  std::string outHas = {}, outLacks = {};     // parts of the echo stream
};

// `levels` tests of "if exist" before the command.
std::string Nested(int levels, const std::string& command) {
  // Nested(2, "rem") gives "if exist present.txt if exist present.txt rem". The command is reached
  // only if present.txt exists, so users of this must create it.
  std::string text;
  for (int i = 0; i < levels; ++i) text += "if exist present.txt ";
  return text + command;
}

const BatchCase kCases[] = {
    {"variables",
     {},
     {{"main.bat",
       "@set Name=one\n"
       "@set NAME=two\n"
       "@set gone=1\n"
       "@set gone=\n"
       "@set a=%%b%%\n"
       "@set b=BAD\n"
       "@set lyric=%%PATH%%\n"
       "@set t=a  \n"
       "@set ARGV_PROBE_ENV=Name,gone\n"
       "@\"%probe%\" %name% [%gone%] 100%% %undefined%x %a% %lyric% \"[%t%]\" 50% off\n"}},
     {},
     {{"two", "[]", "100%", "x", "%b%", "%PATH%", "[a  ]", "50", "off", "env:Name=two", "env:gone unset"}},
     {},
     {}},
    {"call with parameters shares the variables",
     {},
     {{"main.bat",
       "@call sub.bat \"a b\" c,d;e=f\n"
       "@\"%probe%\" after %1 %fromsub%\n"},
      {"sub.bat",
       "@set fromsub=yes\n"
       "@\"%probe%\" %1 %2 %3 %4 %5 %0 [%6]\n"}},
     {"X"},
     {{"a b", "c", "d", "e", "f", "sub.bat", "[]"}, {"after", "X", "yes"}},
     {},
     {}},
    {"if exist and goto",
     {{"present.txt", "x"}, {"dir with space/x.wav", "x"}},
     {{"main.bat",
       "@if exist present.txt goto A\n"
       "@\"%probe%\" wrong1\n"
       ":A\n"
       "@if not exist missing.txt goto B\n"
       "@\"%probe%\" wrong2\n"
       ":B\n"
       "@if exist missing.txt goto C\n"
       "@if not exist present.txt goto C\n"
       "@\"%probe%\" reached\n"
       ":C\n"
       "@if exist \"dir with space\\*.wav\" goto D\n"
       "@\"%probe%\" wrong3\n"
       ":d\n"
       "@if exist \"dir with space\\*.txt\" goto E\n"
       "@\"%probe%\" end\n"
       ":E\n"}},
     {},
     {{"reached"}, {"end"}},
     {},
     {}},
    {"if exist nested as deep as a line may nest them",
     {{"present.txt", "x"}},
     {{"main.bat", "@" + Nested(cmd::detail::kMaxIfNesting, "\"%probe%\" deep") + "\n@\"%probe%\" after\n"}},
     {},
     {{"deep"}, {"after"}},
     {},
     {},
     {}},
    {"goto searches on from the top, a missing label ends the batch",
     {},
     {{"main.bat",
       "@goto second\n"
       ":first\n"
       "@\"%probe%\" first\n"
       "@goto nowhere\n"
       "@\"%probe%\" never\n"
       ":second\n"
       "@\"%probe%\" second\n"
       "@goto FIRST\n"}},
     {},
     {{"second"}, {"first"}},
     {},
     {"nowhere"}},
    {"copy joins the parts byte for byte, then the parts are deleted",
     {{"out/a b.wav.whd", "HEAD"}, {"out/a b.wav.dat", std::string("DATA\x1a\0tail", 10)}, {"out/a b.wav", "old"}},
     {{"main.bat",
       "@set output=out\\a b.wav\n"
       "@if not exist \"%output%.whd\" goto E\n"
       "@if not exist \"%output%.dat\" goto E\n"
       "copy /Y \"%output%.whd\" /B + \"%output%.dat\" /B \"%output%\"\n"
       "del \"%output%.whd\"\n"
       "del \"%output%.dat\"\n"
       ":E\n"}},
     {},
     {},
     {{"out/a b.wav", std::string("HEADDATA\x1a\0tail", 14)}, {"out/a b.wav.whd", kNone}, {"out/a b.wav.dat", kNone}},
     {},
     "copy /Y \"out\\a b.wav.whd\" /B + \"out\\a b.wav.dat\" /B \"out\\a b.wav\""},
    {"the join is skipped when a part is missing",
     {{"out.wav.whd", "HEAD"}},
     {{"main.bat",
       "@set output=out.wav\n"
       "@if not exist \"%output%.whd\" goto E\n"
       "@if not exist \"%output%.dat\" goto E\n"
       "copy /Y \"%output%.whd\" /B + \"%output%.dat\" /B \"%output%\"\n"
       "del \"%output%.whd\"\n"
       ":E\n"}},
     {},
     {},
     {{"out.wav", kNone}, {"out.wav.whd", "HEAD"}},
     {},
     {}},
    {"del with wildcards deletes only matching files",
     {{"cache/5_a.wav", "x"}, {"cache/5_b_C4_600.wav", "x"}, {"cache/15_a.wav", "x"}, {"cache/5_a.txt", "x"},
      {"cache/6_a.wav", "x"}, {"cache/5_dir.wav/", ""}, {"cache/1_x.wav", "x"}, {"cache/12_x.wav", "x"},
      {"cache/keep/f.wav", "x"}},
     {{"main.bat",
       "@set cachedir=cache\n"
       "@set n=5\n"
       "@del \"%cachedir%\\%n%_*.wav\"\n"
       "@del cache\\?_x.wav\n"
       "@del cache\\keep\n"
       "@del cache\\none_*.wav\n"}},
     {},
     {},
     {{"cache/5_a.wav", kNone}, {"cache/5_b_C4_600.wav", kNone}, {"cache/15_a.wav", "x"}, {"cache/5_a.txt", "x"},
      {"cache/6_a.wav", "x"}, {"cache/5_dir.wav", kDir}, {"cache/1_x.wav", kNone}, {"cache/12_x.wav", "x"},
      {"cache/keep/f.wav", "x"}},
     {"is a folder", "Could Not Find cache\\none_*.wav"},
     {}},
    {"mkdir makes the missing folders",
     {},
     {{"main.bat",
       "@set cachedir=songs\\a.cache\n"
       "@mkdir \"%cachedir%\"\n"
       "@mkdir \"%cachedir%\"\n"
       "@mkdir plain new\n"
       "@mkdir trailing\\\n"}},
     {},
     {},
     {{"songs/a.cache", kDir}, {"plain", kDir}, {"new", kDir}, {"trailing", kDir}},
     {"already exists"},
     {}},
    {"nul is the null device",
     {{"a.txt", "x"}, {"sub/x", "x"}},
     {{"main.bat",
       "@copy /Y /B a.txt nul\n"
       "@if exist nul goto A\n"
       "@\"%probe%\" wrong1\n"
       ":A\n"
       "@if exist sub\\nul goto B\n"
       "@\"%probe%\" wrong2\n"
       ":B\n"
       "@if exist missing\\nul goto C\n"
       "@\"%probe%\" right\n"
       ":C\n"
       "@del nul\n"}},
     {},
     {{"right"}},
     {{"nul", kNone}, {"NUL", kNone}, {"a.txt", "x"}},
     {},
     {}},
    {"unknown commands are reported and skipped",
     {{"keep.txt", "x"}},
     {{"main.bat",
       "echo hello\n"
       "dir\n"
       "cd ..\n"
       "if a==b goto x\n"
       "for %%i in (*) do del %%i\n"
       "start \"%probe%\" x\n"
       "call \"%probe%\" x\n"
       "@\"%probe%\" still\n"}},
     {},
     {{"still"}},
     {{"keep.txt", "x"}},
     {"'echo'", "'dir'", "'cd'", "'for'", "'start'", "if [not] exist", "call runs batch files only"},
     {}},
    {"operator characters are plain text",
     {{"keep.txt", "x"}},
     {{"main.bat",
       "@set v=1 & del keep.txt\n"
       "@\"%probe%\" a&b c|d e>f.txt g^h 100%% \"q&r\" (s) %v%\n"
       "& del keep.txt\n"
       "| del keep.txt\n"
       "^del keep.txt\n"
       "(del keep.txt)\n"
       "> keep.txt\n"}},
     {},
     {{"a&b", "c|d", "e>f.txt", "g^h", "100%", "q&r", "(s)", "1", "&", "del", "keep.txt"}},
     {{"keep.txt", "x"}, {"f.txt", kNone}},
     {"'&'", "'|'", "'^del'", "'(del'", "'>'"},
     {}},
    {"the render helper reuses a cached note and clears old renders of the note it makes",
     {{"cache/0_a_C4_600.wav", "x"}, {"cache/0_a_C4_450.wav", "x"}, {"cache/1_i_D4_450.wav", "x"},
      {"cache/11_i_D4_450.wav", "x"}},
     {{"main.bat",
       "@set oto=voice\n"
       "@set tool=%probe%\n"
       "@set resamp=%probe%\n"
       "@set output=out.wav\n"
       "@set helper=main_helper.bat\n"
       "@set cachedir=cache\n"
       "@set flag=\"g-5\"\n"
       "@set env=0 5 35 0 100 100 0\n"
       "@set stp=0\n"
       "\n"
       "@set params=100 100 AA#3#\n"
       "@set vel=100\n"
       "@set temp=\"%cachedir%\\0_a_C4_600.wav\"\n"
       "call %helper% \"%oto%\\a.wav\" C4 480@120.00+25.0 60 0.0 600 100.0 0.0 0\n"
       "\"%tool%\" \"%output%\" \"%oto%\\R.wav\" 0 480@120.00+0.0 0 0\n"
       "@set params=90 100 \n"
       "@set temp=\"%cachedir%\\1_i_D4_600.wav\"\n"
       "call %helper% \"%oto%\\i.wav\" D4 480@120.00+25.0 60 1.5 600 100.0 0.0 1\n"},
      {"main_helper.bat",
       "@if exist %temp% goto A\n"
       "@if exist \"%cachedir%\\%9_*.wav\" del \"%cachedir%\\%9_*.wav\"\n"
       "@\"%resamp%\" %1 %temp% %2 %vel% %flag% %5 %6 %7 %8 %params%\n"
       ":A\n"
       "@\"%tool%\" \"%output%\" %temp% %stp% %3 %env%\n"}},
     {},
     {{"out.wav", "cache\\0_a_C4_600.wav", "0", "480@120.00+25.0", "0", "5", "35", "0", "100", "100", "0"},
      {"out.wav", "voice\\R.wav", "0", "480@120.00+0.0", "0", "0"},
      {"voice\\i.wav", "cache\\1_i_D4_600.wav", "D4", "100", "g-5", "1.5", "600", "100.0", "0.0", "90", "100"},
      {"out.wav", "cache\\1_i_D4_600.wav", "0", "480@120.00+25.0", "0", "5", "35", "0", "100", "100", "0"}},
     {{"cache/0_a_C4_450.wav", "x"}, {"cache/1_i_D4_450.wav", kNone}, {"cache/11_i_D4_450.wav", "x"}},
     {},
     "\" \"out.wav\" \"voice\\R.wav\" 0 480@120.00+0.0 0 0",
     "set params"},
};

// GoogleTest finds this overload through the argument's namespace when it prints a parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchRun : public ScratchTest, public ::testing::WithParamInterface<BatchCase> {};

// Lays out the files, then the batches, runs main.bat once and compares. The value RunBatchFile
// returns is not part of a row; RefusedLine checks it.
TEST_P(BatchRun, RunsAsWritten) {
  const BatchCase& c = GetParam();
  for (const auto& [rel, content] : c.files) {
    // A row's file name must not be empty, since back() needs a character. "cache/5_dir.wav/"
    // becomes a folder whose name fits 5_*.wav, which del has to leave alone.
    if (rel.back() == '/') {
      std::filesystem::create_directories(Path(rel));
    } else {
      WriteFileBytes(Path(rel), content);
    }
  }
  for (const auto& [rel, text] : c.batches) {
    std::string crlf;
    // Rows use a bare \n for legibility; "a\nb" reaches the disk as "a\r\nb".
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // A character CP932 cannot hold would become "?" here, so rows must keep to characters it has.
    // BatchTextAndProgramsUseTheAnsiCodePage covers the others.
    WriteFileBytes(Path(rel), Utf8ToCp932(crlf));
  }
  std::ostringstream out, err;
  cmd::Interpreter interpreter(out, err);
  InScratchFolder(interpreter, dir_, records_);
  // The first element is %0, so the row's own params start at %1: with {"X"}, %1 is X in main.bat,
  // and is X again after a call that had parameters of its own.
  std::vector<std::string> params = {"main.bat"};
  params.insert(params.end(), c.params.begin(), c.params.end());
  interpreter.RunBatchFile("main.bat", params);

  std::vector<std::vector<std::string>> got;
  // One entry for each program started, in the order they appended to the file: the arguments
  // first, then any env lines. A missing, extra or reordered start makes the comparison below
  // fail.
  for (auto& r : ReadRecords(records_)) got.push_back(r.lines);
  EXPECT_EQ(got, c.records);
  for (const auto& [rel, want] : c.after) {
    if (want == std::string(kNone)) {
      // The row about nul checks both "nul" and "NUL", because on a case-sensitive file system a
      // copy to the device could wrongly create either one as a real file.
      EXPECT_FALSE(std::filesystem::exists(Path(rel))) << rel;
    } else if (want == std::string(kDir)) {
      EXPECT_TRUE(std::filesystem::is_directory(Path(rel))) << rel;
    } else {
      EXPECT_EQ(ReadFileBytes(Path(rel)), want) << rel;
    }
  }
  // The parts may appear in any order and anywhere in the stream. Only a row that lists none
  // demands complete silence.
  for (const auto& e : c.errors) EXPECT_NE(err.str().find(e), std::string::npos) << e << "\n" << err.str();
  if (c.errors.empty()) {
    EXPECT_EQ(err.str(), "");
  }
  // Lines without "@" are echoed after expansion: the copy row expects out\a b.wav.whd where its
  // batch says %output%.whd.
  if (!c.outHas.empty()) {
    EXPECT_NE(out.str().find(c.outHas), std::string::npos) << out.str();
  }
  // Lines starting with "@" must stay out of the echo; the render helper row checks this with "set
  // params".
  if (!c.outLacks.empty()) {
    EXPECT_EQ(out.str().find(c.outLacks), std::string::npos) << out.str();
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "if exist and goto"
// becomes if_exist_and_goto. Names must also be unique, so two rows may not differ in punctuation
// alone.
INSTANTIATE_TEST_SUITE_P(Batches, BatchRun, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  // The cast matters because isalnum is undefined for a negative char.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

// Lines that cannot run are refused whole, before anything runs, with what
// is wrong and the program or file they name.
struct RefusedCase {
  const char* name;
  // Without "@" and line end, which the test adds.
  std::string line;
  std::string message;  // the whole error stream
  int status;
};

// The nesting row goes one level past kMaxIfNesting, while a row of kCases uses exactly that many
// and must run, so together they pin both sides of the limit.
const RefusedCase kRefused[] = {
    {"a batch file named as a program", "sub\\x.bat a", "a batch file is run with call: sub\\x.bat\n", 1},
    {"a call of a program", "call x.exe", "call runs batch files only: x.exe\n", 1},
    {"a copy to an empty name", "copy present.txt \"\"",
     "copy needs sources joined by \"+\" and one destination: copy present.txt \"\"\n", 1},
    {"a copy from an empty name", "copy \"\" + present.txt out.txt",
     "copy needs sources joined by \"+\" and one destination: copy \"\" + present.txt out.txt\n", 1},
    {"if exist nested deeper than a line may nest them", Nested(cmd::detail::kMaxIfNesting + 1, "\"%probe%\" deep"),
     "if exist nested more than " + std::to_string(cmd::detail::kMaxIfNesting) + " deep; line skipped\n", 1},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedLine : public ScratchTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLine, NamesWhatIsWrongAndFails) {
  const RefusedCase& c = GetParam();
  // The file exists so that nested tests would hold and a copy would have its source; a refusal is
  // then due to the form of the line and not to a missing file.
  WriteFileBytes(Path("present.txt"), "x");
  WriteFileBytes(Path("main.bat"), "@" + c.line + "\r\n");
  std::ostringstream out, err;
  cmd::Interpreter interpreter(out, err);
  InScratchFolder(interpreter, dir_, records_);
  EXPECT_EQ(interpreter.RunBatchFile("main.bat", {"main.bat"}), c.status);
  // Compared whole, unlike in BatchRun, so a second message would fail the row too.
  EXPECT_EQ(err.str(), c.message);
  EXPECT_TRUE(ReadRecords(records_).empty());
  EXPECT_EQ(ReadFileBytes(Path("present.txt")), "x");
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedLine, ::testing::ValuesIn(kRefused), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

// A line of 10,000 nested tests (110 KB) is refused as any line nested too
// deeply is, by the program, in little memory.
TEST_F(ScratchTest, TenThousandNestedTestsEndWithAMessageInLittleMemory) {
  // With the file present no test is false, so the line cannot be skipped early for that reason.
  WriteFileBytes(Path("present.txt"), "x");
  WriteFileBytes(Path("main.bat"), "@" + Nested(10000, "rem") + "\r\n");
  StartOptions options;
  options.workingFolder = dir_;
  options.errorFile = Path("errors.txt");
  int32_t pid = 0;
  // Run as a separate process, so that a stack used up by recursion would end that process and not
  // the test program, and so that its memory can be measured alone.
  ASSERT_TRUE(StartProcess({NESK_CMD, "/c", "main.bat"}, options, pid));
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest of all
  // children collected so far.
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  // Must come before WEXITSTATUS, which means something only for a process that exited by itself.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFileBytes(Path("errors.txt")).find("nested more than"), std::string::npos);
  // Linux gives ru_maxrss in kilobytes, so the limit is 65536 KB, or 64 MB.
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at most";
}

// A signal handler gets no argument of ours, so the descriptor has to be a global. Only the forked
// process sets it.
int g_answers = -1;  // where the other process answers SIGUSR1
// write may be called in a signal handler, where buffered output may not. The "!" quiets the
// unused-result warning that a plain cast to void leaves in GCC.
void Answer(int) { (void)!write(g_answers, "!", 1); }

// A program already collected (here by the system) may have left its id to
// another process: ending it signals nothing. The other process answers
// SIGUSR1 through a pipe, which ends unanswered when it was killed before.
TEST(Children, AnIdNoLongerOursIsNeverSignalled) {
  // ids carries the other process's id to the test, answers its reply to SIGUSR1.
  int ids[2], answers[2];
  ASSERT_EQ(pipe(ids), 0);
  ASSERT_EQ(pipe(answers), 0);
  // Another process, not a child of ours: started by a child that then ends.
  const pid_t middle = fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    if (fork() == 0) {
      g_answers = answers[1];
      // Installed before the id is sent: the test signals only after reading the id, and SIGUSR1
      // without a handler would end the process and look like the failure tested for.
      signal(SIGUSR1, Answer);
      const pid_t self = getpid();
      (void)!write(ids[1], &self, sizeof self);
      // pause returns after each handled signal, so the loop keeps the process alive until the
      // SIGKILL at the end.
      for (;;) pause();
    }
    // _exit, so that the forked copy does not flush the test program's buffers or run its exit
    // handlers a second time.
    _exit(0);
  }
  close(ids[1]);
  // If this process kept a write end open, the read below would block forever instead of reporting
  // end of file when the other process is dead.
  close(answers[1]);
  pid_t other = -1;
  ASSERT_EQ(read(ids[0], &other, sizeof other), static_cast<ssize_t>(sizeof other));
  close(ids[0]);
  // Once middle is gone the other process has lost its parent, and waiting for it from here fails
  // as it would for an id that was handed on.
  ASSERT_EQ(waitpid(middle, nullptr, 0), middle);
  ASSERT_GT(other, 0);

  cmd::detail::Child child;
  child.pid = other;
  // Claims that the child still has to be waited for, so EndChild must find out by itself that the
  // id is not ours.
  child.collected = false;
  cmd::detail::EndChild(child, false);
  EXPECT_TRUE(child.collected);
  kill(other, SIGUSR1);
  char answer = 0;
  // An answer gives 1; if the other process was killed, its write end is closed and read gives 0.
  EXPECT_EQ(read(answers[0], &answer, 1), 1) << "the other process was killed";
  close(answers[0]);
  kill(other, SIGKILL);
}

TEST(BatchText, ParametersAndExpansion) {
  // Blanks, tabs, commas, semicolons and equals signs all separate, and a run of them counts once,
  // so "c;;d" is two parameters. Quotes shield a comma and stay in the result: "f,g"h is a single
  // parameter.
  EXPECT_EQ(cmd::SplitBatchParameters("  \"a b\",c;;d=e\t\"f,g\"h "),
            (std::vector<std::string>{"\"a b\"", "c", "d", "e", "\"f,g\"h"}));
  cmd::Variables vars;
  // y is set as well, so a second expansion would show up as Y instead of %y%. In the line below,
  // %X% finds x whatever the case, %2 is empty as only %1 was passed, %% gives one percent sign,
  // and the lone % at the end disappears.
  vars.Set("x", "%y%");
  vars.Set("y", "Y");
  // A value is inserted once and never read again as batch text.
  EXPECT_EQ(cmd::ExpandLine("%x%|%X%|%1|%2|%%|%", vars, {"p0", "p1"}), "%y%|%y%|p1||%|");
}

TEST_F(ScratchTest, BatchTextAndProgramsUseTheAnsiCodePage) {
  // The batch file is CP932, but for a line holding a name CP932 cannot
  // hold, which is UTF-8; the program receives its arguments and the
  // variables the batch sets in CP932 where CP932 holds them.
  WriteFileBytes(Path("main.bat"), ToProcessLines("@set kana=かな\r\n@set ARGV_PROBE_ENV=kana\r\n"
                                                  "@\"%probe%\" あ \"%kana%\" 声 한\r\n"));
  std::ostringstream out, err;
  cmd::Interpreter interpreter(out, err);
  InScratchFolder(interpreter, dir_, records_);
  interpreter.RunBatchFile("main.bat", {"main.bat"});
  auto records = ReadRecords(records_);
  ASSERT_EQ(records.size(), 1u);
  // 한 makes the third line UTF-8 in the file, yet each argument is encoded by itself: あ and 声
  // arrive as CP932 and only 한 stays UTF-8. The variable kana was read from a CP932 line and is
  // used in a UTF-8 one, so both must decode to the same text inside.
  EXPECT_EQ(records[0].lines,
            (std::vector<std::string>{"\x82\xa0", "\x82\xa9\x82\xc8", "\x90\xba", "한",
                                      "env:kana=\x82\xa9\x82\xc8"}));
}

TEST_F(ScratchTest, ProgramsAreFoundBesideTheInterpreterThenOnPath) {
  std::string probeDir = FolderPart(ARGV_PROBE);
  std::string probeName = FileNamePart(ARGV_PROBE);
  // A bare name without a folder, so that the interpreter has to search for it.
  WriteFileBytes(Path("main.bat"), "@\"" + probeName + "\" found\r\n");
  // Unlike InScratchFolder this does not load environ, so the PATH of the test process cannot help
  // the search; an empty path leaves PATH unset.
  auto run = [&](const std::string& programFolder, const std::string& path) {
    std::ostringstream out, err;
    cmd::Interpreter interpreter(out, err);
    interpreter.variables().Set("ARGV_PROBE_OUT", records_);
    if (!path.empty()) interpreter.variables().Set("PATH", path);
    interpreter.SetCurrentFolder(dir_);
    // The program folder outlives the interpreter, so it is put back for the tests that run later
    // in this process.
    std::string saved = ProgramFolder();
    SetProgramFolder(programFolder);
    interpreter.RunBatchFile("main.bat", {"main.bat"});
    SetProgramFolder(saved);
    return interpreter.status();
  };
  EXPECT_EQ(run(probeDir, ""), 0);
  // dir_ does not hold the probe, so this run succeeds only by going on to PATH and past its first
  // entry, which does not exist.
  EXPECT_EQ(run(dir_, "/nonexistent:" + probeDir), 0);
  EXPECT_EQ(ReadRecords(records_).size(), 2u);
  EXPECT_EQ(run(dir_, "/nonexistent"), 9009);  // not found: reported, nothing runs
  EXPECT_EQ(ReadRecords(records_).size(), 2u);
}

}  // namespace
}  // namespace nesk
