#include "render/BatchFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include <csignal>
#include <cstring>

#include "cmd/messages.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "render/BatchErrorLog.h"
#include "render/Join.h"
#include "render/NoteRender.h"
#include "render/RenderCache.h"
#include "render/RenderSetUp.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "services/ProcessRunner.h"
#include "services/WaitFlags.h"
#include "songdata/NoteData.h"
#include "songdata/PrefixMap.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kTempRender = "temp$$$.wav";

// ---- Texts ----

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!IsControl(c)) out += c;
  return out;
}

// A value for a batch line: no control characters, and "%" doubled so that
// the interpreter gives back exactly the text and expands nothing in it.
std::string LineValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsControl(c)) continue;
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// A value that the batch passes inside (or next to) double quotes: a quote
// in it would end its argument and start another, so it is left out.
std::string QuotedValue(std::string_view text) {
  std::string out = LineValue(text);
  out.erase(std::remove(out.begin(), out.end(), '"'), out.end());
  return out;
}

// The text the interpreter makes of a LineValue: "%%" is one "%".
std::string InterpretedValue(std::string_view value) {
  std::string out;
  for (size_t k = 0; k < value.size(); ++k) {
    out += value[k];
    if (value[k] == '%' && k + 1 < value.size() && value[k + 1] == '%') ++k;
  }
  return out;
}

// A project path for a batch line. A path holding a double quote or a
// control character cannot be carried by a batch line without becoming
// another path; it is refused rather than changed.
std::string PathValue(std::string_view path, std::string_view what) {
  RequireToolPath(std::string(path), ToolText::BatchFile);
  if (std::any_of(path.begin(), path.end(), [](char c) { return c == '"' || IsControl(c); }))
    throw BatchFileError(GetMessageText("{1}（{2}）には二重引用符か制御文字が含まれているため、バッチファイルに書けません。",
                                        GetMessageText(what), WithoutControls(path)));
  return LineValue(path);
}

// A sample name as part of a cached render's file name: every path
// separator and wildcard becomes "_", so the name stays one file inside the
// cache folder and never matches another.
std::string CacheNamePart(std::string_view sample) {
  return QuotedValue(CacheSampleName(sample));
}

class Lines {
 public:
  void Add(std::string_view line) {
    text_ += line;
    text_ += kCrLf;
    ++count_;
  }
  // The number the next line added gets, counted from 1.
  int32_t NextNumber() const { return count_ + 1; }
  std::string& text() { return text_; }

 private:
  std::string text_;
  int32_t count_ = 0;
};

// The "@" option lines of a note ("@name=value" or "@name=") as batch set
// lines; only names the batch may use as variables are kept.
void AddAtOptionLines(Lines& lines, const std::string& at_lines) {
  size_t at = 0;
  while (at < at_lines.size()) {
    size_t end = at_lines.find(kCrLf, at);
    if (end == std::string::npos) end = at_lines.size();
    const std::string_view line(at_lines.data() + at, end - at);
    at = end + 2;
    if (line.empty() || line.front() != '@') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(1, eq - 1);
    if (!IsAllowedBatchVariable(name)) continue;
    lines.Add("@set " + std::string(name) + "=" + LineValue(line.substr(eq + 1)));
  }
}

void DeleteHelperBatches(const std::string& batch_path) {
  const std::string helper = BatchHelperName(batch_path);
  DeleteBatchesStartingWith(batch_path, {BaseNameWithoutExtension(batch_path) + "_helper",
                                         helper.substr(0, helper.size() - 4)});  // without ".bat"
}

// How many notes of a batch are joined into the output: the length of the
// wave tool's data part measured against each note's JoinedAtMs.
class JoinCount {
 public:
  JoinCount(const std::string& output, const std::vector<double>& joined_at)
      : header_(output + ".whd"), data_(output + ".dat"), joined_at_(joined_at) {}
  int32_t Total() const { return static_cast<int32_t>(joined_at_.size()); }
  int32_t Done() {
    if (joined_at_.empty()) return 0;
    const int64_t bytes = FileSize(data_);
    if (bytes <= 0) return done_ = 0;
    if (bytes_per_second_ <= 0) bytes_per_second_ = HeaderBytesPerSecond();
    const double ms = static_cast<double>(bytes) * 1000.0 / bytes_per_second_;
    done_ = static_cast<int32_t>(std::upper_bound(joined_at_.begin(), joined_at_.end(), ms) - joined_at_.begin());
    return done_;
  }

 private:
  // The data rate the wave tool's header gives (bytes 28-31 of a WAVE
  // header); 16-bit mono at 44.1 kHz while it cannot be read.
  double HeaderBytesPerSecond() const {
    std::string bytes;
    if (FileSize(header_) >= 44 && ReadWholeFile(header_, bytes) && bytes.size() >= 32 &&
        bytes.compare(0, 4, "RIFF") == 0) {
      const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
      const uint32_t rate = b(28) | (b(29) << 8) | (b(30) << 16) | (b(31) << 24);
      if (rate > 0) return rate;
    }
    return 44100.0 * 2;
  }

  std::string header_, data_;
  const std::vector<double>& joined_at_;
  double bytes_per_second_ = 0;
  int32_t done_ = 0;
};

// Lets the window events through and shows the count when it changed.
class ProgressEvents : public WaitEvents {
 public:
  ProgressEvents(BatchHost& host, JoinCount& count) : host_(host), count_(count) {}
  void LetEventsThrough() override {
    if (count_.Total() > 0) {
      const int32_t done = count_.Done();
      if (done != shown_) {
        shown_ = done;
        host_.RunningWindow().ShowProgress(done, count_.Total());
      }
    }
    host_.LetEventsThrough();
  }

 private:
  BatchHost& host_;
  JoinCount& count_;
  int32_t shown_ = 0;
};

// How long a stopped interpreter has to end the programs it started and
// remove their partial files before its whole group is killed, and how long
// the killed group may take to be gone.
constexpr int32_t kStopGraceMs = 3000;
constexpr int32_t kKilledGoneMs = 10000;
// How often the window's events pass while a stop waits.
constexpr int32_t kStopEventSliceMs = 50;

// Ends a render batch: its interpreter (the leader of the group, not yet
// collected) is asked to stop, which ends every program it started and
// removes what they left half-written; whatever of the group still runs
// after the grace period is killed, and none of it is left on return. An
// interpreter that has ended is not asked; what it left running of its group
// is killed. The window repaints and takes a close meanwhile (its commands
// stay disabled).
void StopBatchGroup(int32_t group, bool leader_ended, WaitEvents& events) {
  GroupStop stop;
  stop.askLeader = !leader_ended;
  stop.graceMs = kStopGraceMs;
  stop.goneMs = kKilledGoneMs;
  stop.sliceMs = kStopEventSliceMs;
  StopProcessGroup(group, stop, [&events] { events.LetEventsThrough(); });
}

// Shows a box, or holds it in the report for the caller.
void Tell(BatchHost& host, BatchRunReport* report, RenderNotice notice) {
  if (report) {
    report->Notices.push_back(std::move(notice));
  } else {
    host.ShowMessage(notice.Text, notice.Icon, notice.Title);
  }
}

}  // namespace

std::string BatchHelperName(const std::string& batch_path) {
  std::string base = BaseNameWithoutExtension(batch_path);
  for (char& c : base) {
    if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '"' || IsControl(c)) c = '_';
  }
  return base + "_helper.bat";
}

bool IsAllowedBatchVariable(std::string_view name) {
  if (name.empty()) return false;
  if (std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !(std::isalnum(u) || c == '_')) return false;
  }
  static constexpr std::array<std::string_view, 15> kBatchOwn{
      "oto", "tool", cmd::kResamplerVariable, "output", "helper", "cachedir", "flag", "env",
      "stp", "params", "vel", "temp", "tempo", "samples", "expression"};
  // Read by the dynamic loader and the C library (locale, time zone, message
  // catalogues, character sets, resolver, getopt, getdate, fmtmsg, the fatal
  // error path), by shells, or by command interpreters (ours included) rather
  // than by the tools.
  static constexpr std::string_view kSystem[] = {
      "path", "pathext", "ifs", "comspec", "home", "shell", "env", "bash_env", "cdpath", "ps4",
      "shellopts", "bashopts", "globignore", "posixly_correct", "tmpdir", "tmp", "gconv_path",
      "getconf_dir", "glibc_tunables", "hostaliases", "localdomain", "locpath", "nlspath",
      "res_options", "tzdir", "tz", "lang", "language", "output_charset", "datemsk", "msgverb",
      "sev_level", "argp_help_fmt", "libc_fatal_stderr_", "pcprofile_output", "pwd", "errorlevel",
      "cd", "cmdcmdline", "prompt"};
  // Whole families: the loader's, the allocator's, the locale categories,
  // the resolver's and NIS's, and the C library's debugging helpers.
  static constexpr std::string_view kSystemPrefixes[] = {
      "ld_", "malloc_", "lc_", "resolv_", "nis_", "memusage_", "segfault_", "gmon_"};
  const std::string lower = AsciiLower(name);
  for (std::string_view own : kBatchOwn)
    if (lower == own) return false;
  for (std::string_view system : kSystem)
    if (lower == system) return false;
  for (std::string_view prefix : kSystemPrefixes)
    if (lower.rfind(prefix, 0) == 0) return false;
  return true;
}

namespace {

// The main batch's first lines: the variables the note lines read, and the
// removal of what an earlier render left at the output. Throws
// BatchFileError for a path that a batch line cannot carry.
void AddHeader(Lines& main, const ProjectState& project, const std::string& projectName, const std::string& output,
               const std::string& helper_name, const std::string& cache, const std::string& env) {
  main.Add("@rem project=" + WithoutControls(projectName));
  main.Add("@set tempo=" + FloatText(project.Tempo));
  main.Add("@set samples=44100");
  main.Add("@set oto=" + PathValue(project.VoiceDir, "音声フォルダ"));
  main.Add("@set tool=" + PathValue(project.Tool1, "波形の結合ツール"));
  main.Add("@set " + std::string(cmd::kResamplerVariable) + "=" + PathValue(project.Tool2, "リサンプラー"));
  main.Add("@set output=" + PathValue(output, "出力ファイル"));
  main.Add("@set helper=" + LineValue(helper_name));
  main.Add("@set cachedir=" + PathValue(cache, "キャッシュフォルダ"));
  main.Add("@set flag=\"" + QuotedValue(project.Flags) + "\"");
  main.Add("@set env=" + QuotedValue(env));
  main.Add("@set stp=0");
  main.Add("");
  main.Add("@del \"%output%\"");
  // Parts left by an earlier render that never reached its join would
  // otherwise be appended to.
  main.Add("@if exist \"%output%.whd\" del \"%output%.whd\"");
  main.Add("@if exist \"%output%.dat\" del \"%output%.dat\"");
  if (EditorSettings().CacheEnable) main.Add("@mkdir \"%cachedir%\"");
  main.Add("");
}

// What the batch's variables hold since the notes that last set them.
struct NoteVariables {
  float Tempo = 0;
  std::string Flags;
  std::string Env;
  float Stp = 0;
};

// A sung note's variables that differ from the note before's, and the name
// of its cached render (kept in texts.NoteFiles).
void AddSungVariables(Lines& main, BatchTexts& texts, NoteVariables& vars, const NoteRenderParams& p,
                      const std::string& tempo_line, bool tempo_changed, const std::string& cache_folder) {
  const EditorSettingsData& settings = EditorSettings();
  main.Add("@set params=" + QuotedValue(p.Params));
  if (p.Flags != vars.Flags) {
    main.Add("@set flag=\"" + QuotedValue(p.Flags) + "\"");
    vars.Flags = p.Flags;
  }
  if (tempo_changed) main.Add(tempo_line);
  if (p.Ovl > 0 || p.Envelope != vars.Env) {
    main.Add("@set env=" + QuotedValue(p.Envelope));
    vars.Env = p.Envelope;
  }
  if (p.Stp != vars.Stp) {
    main.Add("@set stp=" + FloatText(p.Stp));
    vars.Stp = p.Stp;
  }
  main.Add("@set vel=" + FloatText(p.Vel));
  if (settings.CacheEnable) {
    const std::string cache_name = std::to_string(p.Index) + "_" + CacheNamePart(p.Sample) + "_" +
                                   QuotedValue(p.CacheNoteName) + "_" + FloatText(p.Lenreq) + ".wav";
    main.Add("@set temp=\"%cachedir%\\" + cache_name + "\"");
    if (!settings.OnlyConcat)
      texts.NoteFiles.push_back({p.Index, cache_folder + "\\" + InterpretedValue(cache_name), p.Lenreq});
  }
}

// A sung note's call of the helper, between the lines that set its
// expression and "@" options and those that reset them.
void AddHelperCall(Lines& main, BatchTexts& texts, const NoteRenderParams& p, const std::string& data) {
  const bool expression = !p.ExpressionCode.empty();
  if (expression) main.Add("@set expression=" + LineValue(p.ExpressionCode));
  AddAtOptionLines(main, GetAtOptionLines(data));
  // A sample name that leaves the voice folder (a lyric naming a path) is
  // handed over as one name inside it, which the resampler does not find:
  // the note sounds as one whose sample is missing.
  std::string sample = p.Sample;
  if (!p.SampleInsideVoiceFolder)
    std::replace_if(sample.begin(), sample.end(), [](char c) { return c == '\\' || c == '/' || c == ':'; }, '_');
  texts.NoteLines.push_back({main.NextNumber(), p.Index});
  main.Add("call %helper% \"%oto%\\" + QuotedValue(sample + p.Extension) + "\" " + QuotedValue(p.NoteName) +
           " " + p.LengthSpec + " " + FloatText(p.Pre) + " " + FormatNumber(p.Offset, "0.0###") + " " +
           FloatText(p.Lenreq) + " " + FormatNumber(p.Consonant, "0.0###") + " " +
           FormatNumber(p.Blank, "0.0###") + " " + std::to_string(p.Index));
  if (expression) main.Add("@set expression=");
  AddAtOptionLines(main, GetAtOptionResetLines(data));
}

// A note's lines: the wave tool's line for a rest, the helper's call with
// the variables it reads for a sung note.
void AddNoteLines(Lines& main, BatchTexts& texts, NoteVariables& vars, const NoteRenderParams& p,
                  const std::string& data, const std::string& cache_folder) {
  const bool tempo_changed = p.Tempo != vars.Tempo;
  vars.Tempo = p.Tempo;
  const std::string tempo_line = "@set tempo=" + FloatText(p.Tempo);
  if (p.IsRest) {
    if (tempo_changed) main.Add(tempo_line);
    texts.NoteLines.push_back({main.NextNumber(), p.Index});
    main.Add("\"%tool%\" \"%output%\" \"%oto%\\R.wav\" 0 " + p.LengthSpec + " 0 0");
    return;
  }
  AddSungVariables(main, texts, vars, p, tempo_line, tempo_changed, cache_folder);
  AddHelperCall(main, texts, p, data);
}

// The main batch's last lines: the wave tool's two parts joined into the
// output.
void AddTail(Lines& main) {
  main.Add("");
  if (!EditorSettings().CacheEnable) {
    main.Add(std::string("@del ") + kTempRender);
    main.Add("");
  }
  main.Add("@if not exist \"%output%.whd\" goto E");
  main.Add("@if not exist \"%output%.dat\" goto E");
  main.Add("copy /Y \"%output%.whd\" /B + \"%output%.dat\" /B \"%output%\"");
  main.Add("del \"%output%.whd\"");
  main.Add("del \"%output%.dat\"");
  main.Add(":E");
}

// The helper batch: one note's resampler and wave tool.
std::string HelperText() {
  const EditorSettingsData& settings = EditorSettings();
  Lines helper;
  if (settings.OnlyConcat) {
    helper.Add("@\"%tool%\" \"%output%\" %1 %5 %3 %env%");
  } else if (settings.CacheEnable) {
    helper.Add("@if exist %temp% goto A");
    helper.Add("@if exist \"%cachedir%\\%9_*.wav\" del \"%cachedir%\\%9_*.wav\"");
    helper.Add("@\"%resamp%\" %1 %temp% %2 %vel% %flag% %5 %6 %7 %8 %params%");
    helper.Add(":A");
    helper.Add("@\"%tool%\" \"%output%\" %temp% %stp% %3 %env%");
  } else {
    helper.Add("@set temp=\"temp$$$.wav\"");
    // The render of the note before must never stand in for this one's.
    helper.Add("@if exist %temp% del %temp%");
    helper.Add("@\"%resamp%\" %1 %temp% %2 %vel% %flag% %5 %6 %7 %8 %params%");
    helper.Add("@\"%tool%\" \"%output%\" %temp% %stp% %3 %env%");
  }
  return std::move(helper.text());
}

}  // namespace

BatchTexts BuildBatchTexts(RenderHost& host, NoteSequence& song, const ProjectState& project,
                           const std::string& projectName, const std::string& batchPath,
                           int32_t first, int32_t last, std::string& output) {
  BatchTexts texts;
  const RenderStart start = StartRender(host, song, project, batchPath, first, last, output);
  if (start.Nothing) return texts;
  NoteVariables vars{project.Tempo, project.Flags, {}, 0};
  float scan_stp = 0;
  for (int32_t j = 0; j <= first && j < song.NoteCount(); ++j)
    GetOptions(song.Datas[j], vars.Tempo, scan_stp, vars.Env);
  texts.HelperName = BatchHelperName(batchPath);
  // The notes' renders: the cache folder, or the batch's own folder, where
  // its one temporary render goes while caching is off.
  texts.RenderFolder = EditorSettings().CacheEnable ? start.CacheFolder : FolderOfFile(batchPath);

  Lines main;
  AddHeader(main, project, projectName, output, texts.HelperName, start.CacheName, vars.Env);
  NoteRenderWalker walker(song, RenderInputsOf(project, start.CacheName, start.AutoPitch), first);
  double start_ms = 0;
  for (int32_t i = first; i <= last; ++i) {
    const NoteRenderParams p = walker.Next(i);
    texts.JoinedAtMs.push_back(start_ms + p.Ms / 2);
    start_ms += p.Ms;
    texts.Length.Add(p);
    if (!p.IsRest) texts.LongestNoteMs = std::max(texts.LongestNoteMs, static_cast<double>(p.Lenreq));
    if (!p.IsRest && EditorSettings().CheckVoiceFile) host.SetSampleMissingMark(i, p.SampleFound ? 0 : -1);
    AddNoteLines(main, texts, vars, p, song.Datas[i], start.CacheFolder);
  }
  AddTail(main);
  texts.Main = std::move(main.text());
  texts.Helper = HelperText();
  return texts;
}

namespace {

BatchTexts WriteBatch(BatchHost& host, NoteSequence& song, const ProjectState& project,
                      const std::string& projectName, const std::string& batchPath, int32_t first, int32_t last,
                      std::string& output) {
  BatchTexts texts = BuildBatchTexts(host, song, project, projectName, batchPath, first, last, output);
  if (texts.Main.empty()) return texts;  // nothing to render
  RequireToolPath(batchPath, ToolText::Arguments);
  // The batch reuses every cached render that exists: broken ones go first,
  // so that their notes are rendered again.
  if (EditorSettings().CacheEnable) {
    DeleteBrokenCachedRenders(texts.RenderFolder);
    RemoveStaleTempFiles(texts.RenderFolder);
  }
  DeleteHelperBatches(batchPath);
  const std::string helper_path = FolderWithSeparator(batchPath) + texts.HelperName;
  for (const auto& [path, text] : {std::pair{batchPath, &texts.Main}, std::pair{helper_path, &texts.Helper}}) {
    std::string error;
    if (!WriteFileAtomic(NativePath(path), ToProcessLines(*text), &error))
      throw RenderPathError(WriteRefusedText(FolderOfFile(path), error));
  }
  host.RedrawRoll();
  return texts;
}

}  // namespace

BatchTexts WriteBatchFile(BatchHost& host, NoteSequence& song, const ProjectState& project,
                          const std::string& projectName, const std::string& batchPath, int32_t first,
                          int32_t last, std::string& output) {
  return WriteBatch(host, song, project, projectName, batchPath, first, last, output);
}

void WriteProjectBatch(BatchHost& host, NoteSequence& song, ProjectState& project, std::string& path,
                       BatchTexts* texts_out) {
  // 1. The batch and the cache folder.
  if (!path.empty()) {
    const std::string ext = AsciiLower(ExtensionPart(path));
    const std::string stem = path.substr(0, path.size() - ext.size());
    if (ext == ".wsq" || ext == ".nks") {
      project.CacheDir = stem + ".cache";
      path = TempDir() + "\\temp.bat";
    } else if (ext == ".bat") {
      project.CacheDir = stem + ".cache";
    } else {
      project.CacheDir = path + ".cache";
      path += ".bat";
    }
  } else {
    project.CacheDir = TempDir() + "\\temp.cache";
    path = TempDir() + "\\temp.bat";
  }
  // 2. The project's name.
  if (project.ProjectName.empty()) project.ProjectName = FileNamePart(project.ProjectPath);
  host.UpdateTitle();
  // 3. The output is a WAV file.
  if (AsciiLower(ExtensionPart(project.OutFile)) != ".wav") project.OutFile += ".wav";
  // 4. The whole song.
  BatchTexts texts =
      WriteBatch(host, song, project, project.ProjectName, path, 0, song.NoteCount() - 1, project.OutFile);
  if (texts_out) *texts_out = std::move(texts);
}

namespace {

// What ended a batch run that made nothing, when its interpreter says more
// than its run: a signal, or an exit status other than 0.
std::string InterpreterEndText(const ProcessEnd& end) {
  if (!end.Known || (!end.Signalled && end.Code == 0)) return {};
  if (end.Signalled) {
    const char* name = strsignal(end.Code);
    return GetMessageText("コマンドインタープリタ {1} がシグナル {2}（{3}）で終了しました。", ComSpecPath(),
                          std::to_string(end.Code), name ? name : "");
  }
  return GetMessageText("コマンドインタープリタ {1} が終了コード {2} で終了しました。", ComSpecPath(),
                        std::to_string(end.Code));
}

// Why a batch run made nothing: what ended the interpreter, then the last
// lines its programs wrote on their standard error (when they went to the
// log), each part on lines of its own.
std::string FailureCause(const ProcessEnd& end, const BatchErrorLog* log) {
  std::string cause = InterpreterEndText(end);
  const std::string lines = log ? log->LastLines() : std::string();
  if (!lines.empty()) cause += (cause.empty() ? "" : "\r\n") + lines;
  return cause;
}

}  // namespace

namespace {

// The notes whose lines are listed, in note order.
std::vector<int32_t> NotesOnLines(const std::vector<BatchNoteLine>& note_lines, const std::vector<int32_t>& lines) {
  std::vector<int32_t> notes;
  for (const BatchNoteLine& n : note_lines)
    if (std::find(lines.begin(), lines.end(), n.Line) != lines.end()) notes.push_back(n.Index);
  return notes;
}

// What a wave the batch made says against the song: "" when it is the
// song, else why it is not.
std::string WaveProblem(const std::string& out, const BatchTexts& texts) {
  const std::optional<WaveFrames> wave = WholeWaveFrames(out);
  if (!wave) return GetMessageText("合成した波形は完全なwavファイルではありません。");
  if (texts.Length.Fits(wave->Frames, wave->Rate)) return {};
  return texts.Length.MismatchText(wave->Frames, wave->Rate);
}

// A write the system refused in a folder of the render, told by the folder
// and the system's reason ("" when none is seen): where the song goes, when
// it was not made (the wave tool's data part and the copy joining it are
// there at once), and where the notes' renders go, when a note was lost.
std::string RefusedRenderWrite(const std::string& out, bool made, const BatchTexts& texts,
                               const std::vector<int32_t>& failed_notes) {
  if (!made) {
    const std::string folder = FolderOfFile(out);
    const std::string why = RefusedWrite(folder, 2 * texts.Length.WaveBytes(), texts.Length.WaveBytes());
    if (!why.empty()) return WriteRefusedText(folder, why);
  }
  // (A resampler may report success and leave a render cut short.)
  const bool lost = !failed_notes.empty() ||
                    std::any_of(texts.NoteFiles.begin(), texts.NoteFiles.end(),
                                [](const BatchNoteFile& f) { return !IsWholeNoteRender(f.Path, f.RequiredMs); });
  if (!lost) return {};
  const std::string why = RefusedWrite(texts.RenderFolder, WaveBytesOf(texts.LongestNoteMs));
  return why.empty() ? std::string() : WriteRefusedText(texts.RenderFolder, why);
}

// The side files of one run: the log of the programs' complaints and the
// interpreter's record of failed lines, in the temporary folder (the batch's
// folder without one), both removed with the run.
struct RunFiles {
  std::optional<BatchErrorLog> log;
  std::optional<BatchLineRecord> lines;
};

// Starts the batch in its folder, as a process group that dies with us.
int32_t StartBatch(const std::string& batchPath, const std::string& folder, bool record_lines, RunFiles& files) {
  StartOptions options;
  options.workingFolder = NativePath(folder);
  options.newProcessGroup = true;
  options.parentDeathSignal = SIGTERM;
  const std::string temp = TempDir().empty() ? folder : TempDir();
  // The interpreter's echo and what the tools print reach a terminal only
  // when asked for; otherwise their complaints go to a log in the
  // temporary folder, removed with the run, to tell why a render failed.
  options.nullStdHandles = !ConsoleWanted();
  if (options.nullStdHandles) options.errorFile = files.log.emplace(temp).Path();
  if (record_lines && !files.lines.emplace(temp).Path().empty())
    options.environment.emplace_back(cmd::kFailedLinesVariable, files.lines->Path());
  if (!std::getenv("ComSpec") && !std::getenv("COMSPEC")) options.environment.emplace_back("ComSpec", ComSpecPath());
  int32_t pid = 0;
  std::string error;
  if (!StartProcess({ComSpecPath(), "/c", ToProcessText(NativePath(batchPath))}, options, pid, &error))
    throw ProcessStartError(CannotStartText(ComSpecPath(), error));
  return pid;
}

// The outcome of a batch that ran to its end (not stopped).
BatchRunResult JudgeRun(const std::string& out, const BatchTexts* texts, const ProcessEnd& end,
                        const RunFiles& files, BatchRunReport* report) {
  bool made = FileExists(out);
  std::string problem = made && texts ? WaveProblem(out, *texts) : std::string();
  made = made && problem.empty();
  if (report && texts && files.lines) report->FailedNotes = NotesOnLines(texts->NoteLines, files.lines->Lines());
  // A write the system refused fails the render, with that alone for its
  // reason: the tools' complaints repeat it, and the song made of what was
  // written is not the song.
  if (report && texts) {
    report->Cause = RefusedRenderWrite(out, made, *texts, report->FailedNotes);
    if (!report->Cause.empty()) return BatchRunResult::NotMade;
  }
  if (!made && report) {
    const std::string cause = FailureCause(end, files.log ? &*files.log : nullptr);
    report->Cause = problem.empty() ? cause : cause.empty() ? problem : problem + "\r\n" + cause;
  }
  return made ? BatchRunResult::Made : BatchRunResult::NotMade;
}

// Waits for the batch while the running-batch window shows how many notes
// are joined; true when the user stopped it. A stop ends the whole group,
// and what the wave tool joined so far is never used.
bool AwaitBatch(BatchHost& host, ProcessHandle& batch, const std::string& out, const BatchTexts* texts,
                ProcessEnd& end) {
  static const std::vector<double> kNoCount;
  JoinCount count(out, texts ? texts->JoinedAtMs : kNoCount);
  ProgressEvents events(host, count);
  if (count.Total() > 0) host.RunningWindow().ShowProgress(0, count.Total());
  WaitProcessOrStop(batch, 100, events, &end);
  if (StopWaiting.load() != 1) return false;
  StopBatchGroup(batch.pid(), end.Known, events);
  DeleteWaveParts(out);
  StopWaiting = 0;
  return true;
}

}  // namespace

BatchRunResult RunRenderBatch(BatchHost& host, const std::string& batchPath, const std::string& output,
                              const BatchTexts* texts, BatchRunReport* report) {
  const size_t cut = batchPath.find_last_of("\\/");
  if (cut == std::string::npos) return BatchRunResult::NotMade;
  const std::string folder = batchPath.substr(0, cut);
  if (folder.empty()) {
    Tell(host, report, {GetMessageText("プロジェクトのファイルパスが不正です。"), MessageIcon::Warning, {}});
    return BatchRunResult::NotMade;
  }
  std::string out = output;
  if (!IsAbsolutePath(out)) out = folder + "\\" + out;
  bool commands_disabled = false;
  bool running_shown = false;
  try {
    // Start the batch.
    host.SetRenderCommandsEnabled(false);
    commands_disabled = true;
    RunFiles files;
    const int32_t pid = StartBatch(batchPath, folder, texts != nullptr, files);
    // The interpreter is collected only after the waits and the stop below,
    // which leave it uncollected: until then its id, and so its group's,
    // cannot be another process's.
    ProcessHandle held = ProcessHandle::Open(pid);
    host.EnableMainWindow(false);
    host.RunningWindow().Show();
    running_shown = true;

    // Wait, showing how far the render is; a stop ends the whole group.
    ProcessEnd end;
    const bool stopped = AwaitBatch(host, held, out, texts, end);
    held.Wait(-1);
    running_shown = false;
    host.RunningWindow().Unload();
    host.EnableMainWindow(true);
    host.FocusMainWindow();

    // The result.
    const BatchRunResult result = stopped ? BatchRunResult::Stopped : JudgeRun(out, texts, end, files, report);
    host.SetRenderCommandsEnabled(true);
    return result;
  } catch (const std::exception& e) {
    if (running_shown) {
      try {
        host.RunningWindow().Unload();
      } catch (...) {
      }
    }
    host.EnableMainWindow(true);
    if (commands_disabled) host.SetRenderCommandsEnabled(true);
    if (EditorSettings().DebugMode) throw;
    Tell(host, report, {e.what(), MessageIcon::Critical, GetMessageText("予期せぬエラー")});
    return BatchRunResult::NotMade;
  }
}

bool RunBatch(BatchHost& host, const std::string& batchPath, const std::string& output) {
  return RunRenderBatch(host, batchPath, output) == BatchRunResult::Made;
}

}  // namespace nesk
