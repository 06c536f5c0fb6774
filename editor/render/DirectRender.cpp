#include "render/DirectRender.h"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/temp_files.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "resampler/flags.h"
#include "resampler/frequency_table.h"
#include "render/FreqTableProgress.h"
#include "render/Join.h"
#include "render/NoteRender.h"
#include "render/RenderCache.h"
#include "render/RenderHost.h"
#include "render/RenderPool.h"
#include "render/RenderSetUp.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "services/ProcessRunner.h"
#include "services/WaitFlags.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kResamplerLibrary = "resamplerlib.so";
constexpr const char* kJoinLibrary = "tapejoin2.so";

// Notes resampled at the same time (0: one per core the process may use).
std::atomic<int32_t> g_render_workers{0};

// How long the window's events wait while a note renders.
constexpr int32_t kEventSliceMs = 50;

using ResampleExec = int (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                             const char*, const char*, const char*, const char*, const char*, const char*,
                             const char*, ProgressCallback);
using JoinExec = int (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                         const char*, const char*, const char*, const char*, const char*, const char*,
                         const char*, const char*, const char*);

// Libraries stay loaded once bound: their job state lives in them.
void* BindExec(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, void*> bound;
  std::lock_guard<std::mutex> hold(lock);
  auto it = bound.find(path);
  if (it != bound.end()) return it->second;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw RenderError(CannotLoadText(path, why ? why : ""));
  }
  void* entry = dlsym(handle, "exec");
  if (!entry) throw RenderError(GetMessageText("{1} に関数 exec がありません。", NativePath(path)));
  bound.emplace(path, entry);
  return entry;
}

std::string LibraryPath(const char* name) { return NativePath(ProgramFolder() + "/" + name); }

// Old helper batches of the batch route: "<base>_helper*.bat" in basePath's
// folder.
void DeleteHelperBatches(const std::string& base_path) {
  DeleteBatchesStartingWith(base_path, {BaseNameWithoutExtension(base_path) + "_helper"});
}

// ResampleArgs' arguments before the volume (input .. blank), the part the
// program form shares with the library's.
constexpr size_t kResampleArgsBeforeVolume = 9;

std::vector<std::string> BlankItems(const std::string& text) {
  std::vector<std::string> items;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > at) items.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return items;
}

// Runs a program with an argument vector and waits for it. Its console
// messages go nowhere unless asked for, as for a program started without a
// console.
int RunTool(std::vector<std::string> argv) {
  for (std::string& a : argv) a = ToProcessText(a);
  StartOptions options;
  options.nullStdHandles = !ConsoleWanted();
  int32_t pid = 0;
  std::string error;
  if (!StartProcess(argv, options, pid, &error)) throw RenderError(CannotStartText(FromProcessText(argv[0]), error));
  ProcessHandle handle = ProcessHandle::Open(pid);
  int code = -1;
  if (!handle.valid() || handle.Wait(-1, &code) != WaitResult::Ended) return -1;
  return code;
}

// The texts as the process texts a library's entry point takes, padded with
// empty texts to its count of parameters.
std::vector<std::string> LibraryArguments(const std::vector<std::string>& texts, size_t count) {
  std::vector<std::string> t;
  for (const std::string& s : texts) t.push_back(ToProcessText(s));
  t.resize(count);
  return t;
}

int CallJoinLibrary(const std::vector<std::string>& texts) {
  auto join = reinterpret_cast<JoinExec>(BindExec(LibraryPath(kJoinLibrary)));
  const std::vector<std::string> t = LibraryArguments(texts, 15);
  return join(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
              t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
              t[12].c_str(), t[13].c_str(), t[14].c_str());
}

int CallResamplerLibrary(const std::vector<std::string>& texts, ProgressCallback progress) {
  auto resample = reinterpret_cast<ResampleExec>(BindExec(LibraryPath(kResamplerLibrary)));
  const std::vector<std::string> t = LibraryArguments(texts, 13);
  return resample(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                  t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
                  t[12].c_str(), progress);
}

// The progress callback of a note resampled by a worker: the panel is the
// window's, so the call is run in the window's thread, which takes it while
// it waits for a note. Once the render stops, the answer is a cancel.
int32_t WorkerProgress(int32_t kind, int32_t value) {
  RenderPool* pool = RenderPool::Current();
  if (!pool) return FreqTableProgress(kind, value);
  return pool->CallOnOwner([kind, value] { return FreqTableProgress(kind, value); }, -1);
}

// What resampling one sung note means: the resampler's output file and its
// arguments (the program's argument vector, or the library's thirteen texts).
// A note with a refusal is not resampled.
struct NoteResample {
  std::string Wave;
  std::vector<std::string> Args;
  std::string Refusal;
  bool operator==(const NoteResample&) const = default;
};

struct ResampleOutcome {
  int Result = -1;
  std::exception_ptr Error;  // the resampler could not be run at all
};

// Runs the resampler for a note. A temporary render is deleted first, so
// that the render of an earlier note never stands in for this note's.
int RunResample(const NoteResample& note, bool library, bool temporary, ProgressCallback progress) {
  if (temporary) DeleteFile(note.Wave);
  if (library) return CallResamplerLibrary(note.Args, progress);
  return RunTool(note.Args);
}

// A note handed to the workers ahead of its turn, with what was decided for
// it then.
struct AheadNote {
  int32_t Index = 0;
  bool IsRest = false;
  NoteResample What;
  bool Cached = false;         // its cached render was whole: nothing runs
  std::optional<size_t> Task;  // the worker's task, when one runs
  std::shared_ptr<ResampleOutcome> Outcome;
};

// The notes handed out and not yet joined. However the walk ends, the
// workers are stopped first (the notes not started are never resampled, the
// running ones are waited for); then the renders of those notes that cannot
// be used go: temporary ones, and cached ones that are not whole.
class NotesAhead {
 public:
  NotesAhead(RenderPool& pool, bool temporary) : pool_(pool), temporary_(temporary) {}
  ~NotesAhead() { Close(); }
  std::deque<AheadNote>& Notes() { return notes_; }
  void Close() {
    pool_.Stop();
    for (const AheadNote& note : notes_)
      if (note.Task && (temporary_ || !IsWholeCachedRender(note.What.Wave))) DeleteFile(note.What.Wave);
    notes_.clear();
  }

 private:
  RenderPool& pool_;
  bool temporary_;
  std::deque<AheadNote> notes_;
};

// What resampling a sung note into `wave` means on the chosen route.
NoteResample DescribeResample(const NoteRenderParams& p, const std::string& wave, bool library,
                              const std::string& voice_dir, const std::string& tool2) {
  NoteResample r;
  r.Wave = wave;
  if (!p.SampleInsideVoiceFolder) {
    r.Refusal = "the sample name leaves the voice folder: " + p.Sample;
    return r;
  }
  const std::string sample_path = p.SamplePath(voice_dir);
  if (library) {
    r.Args = ResampleArgs(p, sample_path, r.Wave, true);
    return r;
  }
  // The program takes the library's arguments up to the blank, then the
  // volume, modulation and pitch items one argument each.
  std::vector<std::string> args = ResampleArgs(p, sample_path, r.Wave, false);
  args.resize(kResampleArgsBeforeVolume);
  r.Args = {tool2};
  for (auto& a : args) r.Args.push_back(std::move(a));
  for (auto& item : BlankItems(p.Params)) r.Args.push_back(item);
  return r;
}

// Waits for a note's worker, letting window events through in slices; false
// when the render is cancelled meanwhile.
bool WaitLettingEventsThrough(RenderPool& pool, size_t task, RenderHost& host) {
  bool ran = false;
  while (!pool.WaitFor(task, kEventSliceMs, ran)) {
    host.LetEventsThrough();
    if (AbortRequested.load() != 0) return false;
  }
  return true;
}

// A note that may write its sample's frequency table (by its flags, or as
// the first note on a sample with none stored) is resampled alone on that
// sample: after every note on it handed out before, and before every note on
// it handed out after, so each note reads the table a note-by-note render
// gives it.
class TableOrder {
 public:
  // A note after the first on its sample finds a table stored: the first
  // found one, or wrote one before the later notes run.
  bool MayWriteTable(const std::string& sample, const std::string& flags) const {
    return resampler::may_write_tables(flags, samples_.count(sample) != 0 || PathExists(resampler::frq_file_name(sample)));
  }
  // The tasks the next note on the sample must wait for.
  std::vector<size_t> Before(const std::string& sample, const std::string& flags) const {
    const auto it = samples_.find(sample);
    if (it == samples_.end()) return {};
    std::vector<size_t> before;
    if (it->second.writer) before.push_back(*it->second.writer);
    if (MayWriteTable(sample, flags)) before.insert(before.end(), it->second.readers.begin(), it->second.readers.end());
    return before;
  }
  void Add(const std::string& sample, const std::string& flags, size_t task) {
    const bool writes = MayWriteTable(sample, flags);
    Sample& s = samples_[sample];
    if (writes) {
      s.writer = task;
      s.readers.clear();
    } else {
      s.readers.push_back(task);
    }
  }

 private:
  struct Sample {
    std::optional<size_t> writer;
    std::vector<size_t> readers;  // since the writer
  };
  std::map<std::string, Sample> samples_;
};

// Closes the panel, enables the window and hands the progress callback back,
// however the render ends.
class RenderScope {
 public:
  explicit RenderScope(RenderHost& host) : host_(host), previous_(FreqTableProgressHost()) {}
  ~RenderScope() {
    try {
      if (progress_) host_.EndProgress();
    } catch (...) {
    }
    SetFreqTableProgressHost(previous_);
    try {
      host_.EnableMainWindow(true);
    } catch (...) {
    }
  }
  void StartLibraryProgress(int32_t count) {
    SetFreqTableProgressHost(&host_);
    progress_ = true;
    host_.StartProgress(0, count, 200, count > 1);
  }
  void EndProgressNow() {
    if (progress_) {
      progress_ = false;
      host_.EndProgress();
    }
  }

 private:
  RenderHost& host_;
  RenderHost* previous_;
  bool progress_ = false;
};

}  // namespace

void SetRenderWorkers(int32_t count) { g_render_workers = std::max<int32_t>(count, 0); }

int32_t RenderWorkers() {
  if (const int32_t set = g_render_workers; set > 0) return set;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return CPU_COUNT(&cpus);
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

bool HasResamplerLibrary(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(FsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const std::string name = it->path().filename().string();
    if (name.rfind("resampler", 0) == 0 && EndsWithNoCase(name, ".so")) return true;
  }
  return false;
}

namespace {

// Gives up the library route when the program folder holds no resampler
// library; true when the render goes through the libraries.
bool ChooseLibraries() {
  EditorSettingsData& settings = EditorSettings();
  if (!HasResamplerLibrary(ProgramFolder())) settings.UseDLL = false;
  return settings.UseDLL;
}

// What a direct render has settled before its walk over the notes.
struct DirectPlan {
  DirectPlan(const ProjectState& project, std::string cache) : Project(project), Cache(std::move(cache)) {}
  const ProjectState& Project;
  std::string Cache;
  std::string Output;
  // The project's tool programs, as they were when the user allowed them.
  std::string Tool1, Tool2;
  int32_t First = 0, Last = 0, Count = 0;
  bool Library = false;
  // Caching off: each note in flight has its own temporary render, in the
  // per-instance folder (the cache folder when there is none).
  bool Temporary = false;
  // Where the notes' renders go: the cache folder, or that of the temporary
  // renders.
  std::string NoteFolder;
};

// Every path the tools take must reach them as it is: nothing is written or
// deleted for a render that would write elsewhere. Then the old helper
// batches and the parts an earlier render left go, and the folder of the
// notes' renders is made (no cache folder is made while caching is off).
void PrepareFiles(const std::string& basePath, const DirectPlan& plan) {
  for (const std::string& path : {plan.Output, plan.NoteFolder, plan.Project.VoiceDir})
    RequireToolPath(path, ToolText::Arguments);
  if (!plan.Library)
    for (const std::string& path : {plan.Tool1, plan.Tool2}) RequireToolPath(path, ToolText::Arguments);
  DeleteHelperBatches(basePath);
  // The old output stays until the join replaces it whole: a render that
  // fails keeps the previous result.
  // Parts left by an earlier render that never reached its join would
  // otherwise be appended to.
  DeleteWaveParts(plan.Output);
  // A cache folder that cannot be made is told with its reason: every note
  // would be lost in it.
  if (!DirectoryExists(plan.NoteFolder) && !MakeDirectory(plan.NoteFolder)) {
    const std::string reason = std::strerror(errno);
    throw RenderPathError(GetMessageText("キャッシュフォルダ {1} を作成できません。\\n{2}", plan.NoteFolder, reason));
  }
}

bool Cancelled() { return AbortRequested.load() != 0; }

// What became of a sung note's resampling.
struct Resampled {
  NoteResample What;
  bool Cached = false;        // its whole cached render was used as it was
  std::optional<int> Result;  // the resampler's result, when it ran
};

// The walk of a direct render over its notes. Notes are resampled by a pool
// of workers, up to `ahead` notes past the one being joined; joins go in
// note order in the calling thread, so the output is the one a note-by-note
// render makes. The notes ahead are found by a second walk over a copy of
// the song: the walk changes the song as it goes, and the song itself is
// only changed for the notes that are joined.
class DirectWalk {
 public:
  DirectWalk(RenderHost& host, NoteSequence& song, const DirectPlan& plan, const RenderInputs& inputs,
             DirectRenderResult& result)
      : host_(host), song_(song), plan_(plan), result_(result), workers_(RenderWorkers()), ahead_(2 * workers_),
        ahead_song_(song), ahead_walker_(ahead_song_, inputs, plan.First), pool_(workers_),
        pending_(pool_, plan.Temporary), next_ahead_(plan.First) {}

  // Joins the notes in turn until the last or a cancel. Notes handed out
  // past a cancel are not joined.
  void Run(NoteRenderWalker& walker) {
    for (int32_t i = plan_.First; i <= plan_.Last; ++i) {
      host_.LetEventsThrough();
      if (Cancelled()) break;
      if (plan_.Library) {
        host_.SetProgressMax(plan_.Count);
        host_.UpdateProgress(song_.Words[i], i - plan_.First + 1);
      }
      const NoteRenderParams p = walker.Next(i);
      HandOut(i + ahead_ - 1);
      if (!RenderNote(p)) break;
    }
    pending_.Close();
    if (plan_.Temporary)
      for (int32_t slot = 0; slot < ahead_; ++slot) DeleteFile(TempRender(slot));
  }

  // The song's length as the wave tool's calls make it: a wave of another
  // length (a call that failed part-way) is not the song.
  const JoinedLength& Length() const { return length_; }

  // Why the walk stopped at a write the system refused in a folder of the
  // render ("" when it did not): a note lost there is not the note's fault,
  // and every later note would be lost the same way.
  const std::string& Refused() const { return refused_; }

 private:
  std::string TempRender(int32_t slot) const { return plan_.NoteFolder + "\\" + TempRenderName(slot); }

  NoteResample Describe(const NoteRenderParams& p) const {
    const std::string wave =
        plan_.Temporary ? TempRender((p.Index - plan_.First) % ahead_) : p.CacheWaveName(plan_.Cache);
    return DescribeResample(p, wave, plan_.Library, plan_.Project.VoiceDir, plan_.Tool2);
  }

  // Hands the notes up to up_to (at most the last) to the workers. A cancel
  // hands out no further note.
  void HandOut(int32_t up_to) {
    for (; next_ahead_ <= std::min(up_to, plan_.Last); ++next_ahead_) {
      if (Cancelled()) return;
      const NoteRenderParams q = ahead_walker_.Next(next_ahead_);
      AheadNote note;
      note.Index = next_ahead_;
      note.IsRest = q.IsRest;
      if (!q.IsRest) {
        note.What = Describe(q);
        note.Cached = !plan_.Temporary && IsWholeNoteRender(note.What.Wave, q.Lenreq);
        if (!note.Cached && note.What.Refusal.empty()) Submit(note, q);
      }
      pending_.Notes().push_back(std::move(note));
    }
  }

  // Gives the note's resampling to a worker, ordered against the other
  // notes on its sample (TableOrder).
  void Submit(AheadNote& note, const NoteRenderParams& q) {
    auto outcome = std::make_shared<ResampleOutcome>();
    note.Outcome = outcome;
    const std::string sample = NativePath(q.SamplePath(plan_.Project.VoiceDir));
    note.Task = pool_.Submit(
        [outcome, what = note.What, library = plan_.Library, temporary = plan_.Temporary] {
          try {
            outcome->Result = RunResample(what, library, temporary, &WorkerProgress);
          } catch (...) {
            outcome->Error = std::current_exception();
          }
        },
        table_order_.Before(sample, q.Flags));
    table_order_.Add(sample, q.Flags, *note.Task);
  }

  // Joins note p, resampled first when it is sung; false when the render is
  // cancelled while the note's worker runs.
  bool RenderNote(const NoteRenderParams& p) {
    AheadNote* handed = !pending_.Notes().empty() && pending_.Notes().front().Index == p.Index
                            ? &pending_.Notes().front()
                            : nullptr;
    const int64_t joined_before = length_.Samples();
    length_.Add(p);
    std::string input;
    bool lost = false;
    if (!p.IsRest) {
      if (EditorSettings().CheckVoiceFile) host_.SetSampleMissingMark(p.Index, p.SampleFound ? 0 : -1);
      const std::optional<Resampled> resampled = Resample(p, handed);
      if (!resampled) return false;
      lost = RecordLost(p, *resampled);
      input = resampled->What.Wave;
      if (!refused_.empty()) return false;
    }
    Join(p, input, 2 * static_cast<uint64_t>(length_.Samples() - joined_before));
    if (!refused_.empty()) return false;
    // The render of a lost note is never reused.
    if (lost && !plan_.Temporary) DeleteFile(input);
    if (handed) pending_.Notes().pop_front();
    return true;
  }

  // The note's resampling: what its worker did, when it was asked for
  // exactly this; else it is done here. Nothing when the render is
  // cancelled while the worker runs.
  std::optional<Resampled> Resample(const NoteRenderParams& p, AheadNote* handed) {
    Resampled r;
    r.What = Describe(p);
    if (handed && !handed->IsRest && handed->What == r.What) {
      r.Cached = handed->Cached;
      if (handed->Task) {
        if (!WaitLettingEventsThrough(pool_, *handed->Task, host_)) return std::nullopt;
        if (handed->Outcome->Error) std::rethrow_exception(handed->Outcome->Error);
        r.Result = handed->Outcome->Result;
      }
      return r;
    }
    // The note was not handed out (or differently): its render, if any,
    // cannot be used, and the note is resampled here.
    if (handed && handed->Task) {
      pool_.Wait(*handed->Task);
      DeleteFile(handed->What.Wave);
    }
    // A cached render is reused only when it is whole; a broken one is
    // rendered again over it.
    r.Cached = !plan_.Temporary && IsWholeNoteRender(r.What.Wave, p.Lenreq);
    if (!r.Cached && r.What.Refusal.empty())
      r.Result = RunResample(r.What, plan_.Library, plan_.Temporary, &FreqTableProgress);
    return r;
  }

  // Records the note as lost when it was refused, its resampler failed, or
  // the resampler left no whole render; true then.
  bool RecordLost(const NoteRenderParams& p, const Resampled& r) {
    if (r.Cached) return false;
    std::string failure = r.What.Refusal;
    if (failure.empty() && *r.Result != 0) {
      failure = p.SampleFound ? "resampler result " + std::to_string(*r.Result)
                              : "no sample file " + p.SamplePath(plan_.Project.VoiceDir);
    } else if (failure.empty() && !IsWholeNoteRender(r.What.Wave, p.Lenreq)) {
      // A resampler that reports success may still leave no render, a
      // render cut short, or one without (enough) samples.
      failure = "no whole render of " + FloatText(p.Lenreq) + " ms";
    }
    // A temporary render left from before never stands in for a note that
    // was not resampled.
    if (plan_.Temporary && !r.What.Refusal.empty()) DeleteFile(r.What.Wave);
    if (failure.empty()) return false;
    result_.Failures.push_back({p.Index, RenderStep::Resample, failure});
    // Its render would have been written in the notes' folder.
    if (r.What.Refusal.empty()) NoteRefused(plan_.NoteFolder, WaveBytesOf(p.Lenreq));
    return true;
  }

  // Stops the walk when the system refuses `bytes` more in the folder, the
  // last of them `end` bytes into their file.
  void NoteRefused(const std::string& folder, uint64_t bytes, uint64_t end = 0) {
    const std::string why = RefusedWrite(folder, bytes, end);
    if (!why.empty()) refused_ = WriteRefusedText(folder, why);
  }

  // The wave tool: one call appends one note or rest (no input) to the
  // output's parts, adding `bytes` to them.
  void Join(const NoteRenderParams& p, const std::string& input, uint64_t bytes) {
    int rc = 0;
    if (plan_.Library) {
      rc = CallJoinLibrary(JoinArgsLibrary(p, plan_.Output, input, plan_.Project.VoiceDir));
    } else {
      std::vector<std::string> argv{plan_.Tool1};
      for (auto& a : JoinArgsProgram(p, plan_.Output, input, plan_.Project.VoiceDir)) argv.push_back(std::move(a));
      rc = RunTool(argv);
    }
    if (rc == 0) return;
    result_.Failures.push_back({p.Index, RenderStep::Join, "wave tool result " + std::to_string(rc)});
    NoteRefused(FolderOfFile(plan_.Output), bytes, 2 * static_cast<uint64_t>(length_.Samples()));
  }

  RenderHost& host_;
  NoteSequence& song_;
  const DirectPlan& plan_;
  DirectRenderResult& result_;
  const int32_t workers_;
  const int32_t ahead_;
  NoteSequence ahead_song_;
  NoteRenderWalker ahead_walker_;
  RenderPool pool_;
  // However the walk ends, the workers stop before the renders that cannot
  // be used go.
  NotesAhead pending_;
  TableOrder table_order_;
  int32_t next_ahead_;
  JoinedLength length_;
  std::string refused_;
};

}  // namespace

DirectRenderResult RenderDirect(RenderHost& host, NoteSequence& song, const ProjectState& project,
                                const std::string& basePath, int32_t first, int32_t last, std::string& output) {
  DirectRenderResult result;
  const RenderStart start = StartRender(host, song, project, basePath, first, last, output);
  if (start.Nothing) return result;
  RenderScope scope(host);
  DirectPlan plan(project, start.CacheFolder);
  const RenderInputs inputs = RenderInputsOf(project, plan.Cache, start.AutoPitch);
  NoteRenderWalker walker(song, inputs, first);  // starting tempo and prevMs
  plan.Library = result.UsedLibraries = ChooseLibraries();

  // The project's own tools run only with the user's consent.
  plan.Tool1 = project.Tool1;
  plan.Tool2 = project.Tool2;
  if (!plan.Library && !BatchToolsAllowed(host, project)) {
    result.ToolsRefused = true;
    return result;
  }
  plan.Output = output;
  plan.Temporary = !EditorSettings().CacheEnable;
  plan.NoteFolder = plan.Temporary && !TempDir().empty() ? TempDir() : plan.Cache;
  PrepareFiles(basePath, plan);
  // Other editors' deletions wait while the render reads from the cache;
  // scratch files that killed renders left in it go.
  const FolderLock cache_lock(plan.NoteFolder, FolderLockMode::Shared, true);
  RemoveStaleTempFiles(plan.NoteFolder);
  plan.First = first;
  plan.Last = last;
  plan.Count = first <= last ? last - first + 1 : 0;

  if (plan.Library) scope.StartLibraryProgress(plan.Count);
  // Window events pass while the notes render, on both routes, so that a
  // request to close the window is seen and stops the render; the window
  // takes no commands meanwhile.
  host.EnableMainWindow(false);
  // A cancel left from an earlier operation does not stop this render.
  AbortRequested = 0;
  DirectWalk walk(host, song, plan, inputs, result);
  walk.Run(walker);

  // A cancel, also one during the last note's frequency table, leaves the
  // old output as it was: the notes joined so far are thrown away; so does
  // a write the system refused.
  result.Cancelled = Cancelled();
  if (result.Cancelled || !walk.Refused().empty()) {
    DeleteWaveParts(output);
    result.JoinError = walk.Refused();
  } else {
    result.OutputExists = JoinWaveParts(output, &result.JoinError, &walk.Length());
  }
  scope.EndProgressNow();
  return result;
}

}  // namespace nesk
