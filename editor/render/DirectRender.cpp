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
#include "render/BatchFile.h"
#include "render/FreqTableProgress.h"
#include "render/Join.h"
#include "render/NoteRender.h"
#include "render/RenderCache.h"
#include "render/RenderHost.h"
#include "render/RenderPool.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/ProcessRunner.h"
#include "services/WaitFlags.h"
#include "songdata/PrefixMap.h"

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
    r.Args = ResampleArgs(p, sample_path, r.Wave, RenderRoute::Direct, true);
    return r;
  }
  // The program takes the library's arguments up to the blank, then the
  // volume, modulation and pitch items one argument each.
  std::vector<std::string> args = ResampleArgs(p, sample_path, r.Wave, RenderRoute::Direct, false);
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

namespace {

// The path as text for a message: bytes that are not UTF-8 show as U+FFFD.
std::string DisplayPath(std::string_view path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    // A character is the one length (1 to 4 bytes) from i that is valid.
    size_t n = 1;
    while (n <= 4 && i + n <= path.size() && !IsValidUtf8(path.substr(i, n))) ++n;
    if (n <= 4 && i + n <= path.size()) {
      out.append(path.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string NotesOutsideText(int32_t first, int32_t last, int32_t count) {
  return GetMessageText("ノート {1}～{2} は{3}個のノートからなる曲の範囲外です。", std::to_string(first),
                        std::to_string(last), std::to_string(count));
}

void RequireToolPath(const std::string& path, ToolText how) {
  bool fits = true;
  if (how == ToolText::Arguments) {
    // A tool may read its texts as UTF-8 where they are, else as CP932, or
    // as CP932 only: either way it must name the same file (a byte kept
    // from a CP932 text names it as that byte).
    const std::string text = ToProcessText(path);
    const std::string name = NativePath(path);
    fits = NativePath(FromProcessText(text)) == name && NativePath(Cp932ToUtf8(text)) == name;
  } else {
    // In CP932 whatever the line puts after the path: a byte kept from a
    // CP932 text goes as itself, but must not pair with a separator that
    // follows it (E9 and "\" read as one kanji).
    for (const char* next : {"", "\\", "_"}) fits = fits && Cp932Keeps(path + next);
  }
  if (!fits)
    throw RenderPathError(GetMessageText("{1} には合成ツールに渡せない文字が含まれているため、合成できません。"
                                         "フォルダ名やファイル名を変えてからやり直してください。",
                                         DisplayPath(path)));
}

std::string DirectCacheFolder(const std::string& cache_dir, const std::string& base_path) {
  std::string folder = cache_dir.empty() ? BaseNameWithoutExtension(base_path) + ".cache" : cache_dir;
  const bool absolute = folder.find("\\\\") != std::string::npos || folder.find(':') != std::string::npos ||
                        IsAbsolutePath(folder);
  if (!absolute) folder = FolderWithSeparator(base_path) + folder;
  return folder;
}

std::string DefaultRenderOutput(const std::string& base_path) { return BaseNameWithoutExtension(base_path) + ".wav"; }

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

DirectRenderResult RenderDirect(RenderHost& host, NoteSequence& song, const ProjectState& project,
                                const std::string& projectName, const std::string& basePath,
                                int32_t first, int32_t last, std::string& output) {
  (void)projectName;
  DirectRenderResult result;
  EditorSettingsData& settings = EditorSettings();

  // Set-up.
  const bool auto_pitch = host.AutoPitchMode2Checked();
  if (first == -1 && last == -1) return result;
  song.EqualizeArrays();
  if (first <= last && (first < 0 || last >= song.NoteCount()))
    throw RenderError(NotesOutsideText(first, last, song.NoteCount()));
  RenderScope scope(host);
  LoadPrefixMap(project.VoiceDir);
  const std::string cache = DirectCacheFolder(project.CacheDir, basePath);
  NoteRenderWalker walker(song, RenderInputsOf(project, cache, RenderRoute::Direct, auto_pitch), first);  // starting tempo and prevMs

  if (!HasResamplerLibrary(ProgramFolder())) settings.UseDLL = false;
  const bool library = settings.UseDLL;
  result.UsedLibraries = library;

  // The project's own tools run only with the user's consent.
  const std::string tool1 = project.Tool1;
  const std::string tool2 = project.Tool2;
  if (!library && !BatchToolsAllowed(host, project)) {
    result.ToolsRefused = true;
    return result;
  }

  if (output.empty()) output = DefaultRenderOutput(basePath);
  // Every path the tools take must reach them as it is: nothing is written
  // or deleted for a render that would write elsewhere.
  for (const std::string& path : {output, cache, project.VoiceDir}) RequireToolPath(path, ToolText::Arguments);
  if (!library)
    for (const std::string& path : {tool1, tool2}) RequireToolPath(path, ToolText::Arguments);
  DeleteHelperBatches(basePath);
  // The old output stays until the join replaces it whole: a render that
  // fails keeps the previous result.
  // Parts left by an earlier render that never reached its join would
  // otherwise be appended to.
  DeleteWaveParts(output);
  // A cache folder that cannot be made is told with its reason: every note
  // would be lost in it.
  if (!DirectoryExists(cache) && !MakeDirectory(cache)) {
    const std::string reason = std::strerror(errno);
    throw RenderPathError(GetMessageText("キャッシュフォルダ {1} を作成できません。\\n{2}", cache, reason));
  }
  // Other editors' deletions wait while the render reads from the cache;
  // scratch files that killed renders left in it go.
  const FolderLock cache_lock(cache, FolderLockMode::Shared, true);
  RemoveStaleTempFiles(cache);
  const int32_t count = first <= last ? last - first + 1 : 0;

  if (library) scope.StartLibraryProgress(count);
  // Window events pass while the notes render, on both routes, so that a
  // request to close the window is seen and stops the render; the window
  // takes no commands meanwhile.
  host.EnableMainWindow(false);
  // A cancel left from an earlier operation does not stop this render.
  AbortRequested = 0;
  auto cancelled = [] { return AbortRequested.load() != 0; };

  // The wave tool: one call appends one note or rest to the output's parts.
  auto join = [&](const NoteRenderParams& p, const std::string& input) {
    if (library) return CallJoinLibrary(JoinArgsLibrary(p, output, input, project.VoiceDir));
    std::vector<std::string> argv{tool1};
    for (auto& a : JoinArgsProgram(p, output, input, project.VoiceDir)) argv.push_back(std::move(a));
    return RunTool(argv);
  };

  // Notes are resampled by a pool of workers, up to `ahead` notes past the
  // one being joined; joins go in note order in this thread, so the output is
  // the one a note-by-note render makes. With caching off each note in
  // flight has its own temporary render.
  const bool temporary = !settings.CacheEnable;
  const int32_t workers = RenderWorkers();
  const int32_t ahead = 2 * workers;
  auto temp_render = [&](int32_t slot) { return cache + "\\" + TempRenderName(slot); };
  auto describe = [&](const NoteRenderParams& p) {
    const std::string wave = temporary ? temp_render((p.Index - first) % ahead) : p.CacheWaveName(cache);
    return DescribeResample(p, wave, library, project.VoiceDir, tool2);
  };

  // The notes ahead are found by a second walk over a copy of the song: the
  // walk changes the song as it goes, and the song itself is only changed for
  // the notes that are joined.
  NoteSequence ahead_song = song;
  NoteRenderWalker ahead_walker(ahead_song, RenderInputsOf(project, cache, RenderRoute::Direct, auto_pitch), first);
  RenderPool pool(workers);
  NotesAhead pending(pool, temporary);
  TableOrder table_order;
  int32_t next_ahead = first;
  auto hand_out = [&](int32_t up_to) {
    for (; next_ahead <= std::min(up_to, last); ++next_ahead) {
      // A cancel hands out no further note.
      if (cancelled()) return;
      const NoteRenderParams q = ahead_walker.Next(next_ahead);
      AheadNote note;
      note.Index = next_ahead;
      note.IsRest = q.IsRest;
      if (!q.IsRest) {
        note.What = describe(q);
        note.Cached = !temporary && IsWholeNoteRender(note.What.Wave, q.Lenreq);
        if (!note.Cached && note.What.Refusal.empty()) {
          auto outcome = std::make_shared<ResampleOutcome>();
          note.Outcome = outcome;
          const std::string sample = NativePath(q.SamplePath(project.VoiceDir));
          note.Task = pool.Submit(
              [outcome, what = note.What, library, temporary] {
                try {
                  outcome->Result = RunResample(what, library, temporary, &WorkerProgress);
                } catch (...) {
                  outcome->Error = std::current_exception();
                }
              },
              table_order.Before(sample, q.Flags));
          table_order.Add(sample, q.Flags, *note.Task);
        }
      }
      pending.Notes().push_back(std::move(note));
    }
  };

  // The song's length as the wave tool's calls make it: a wave of another
  // length (a call that failed part-way) is not the song.
  JoinedLength length;

  // The walk.
  for (int32_t i = first; i <= last; ++i) {
    host.LetEventsThrough();
    if (cancelled()) break;
    if (library) {
      host.SetProgressMax(count);
      host.UpdateProgress(song.Words[i], i - first + 1);
    }
    const NoteRenderParams p = walker.Next(i);
    hand_out(i + ahead - 1);
    AheadNote* handed = !pending.Notes().empty() && pending.Notes().front().Index == i ? &pending.Notes().front()
                                                                                       : nullptr;
    auto done_with_note = [&] {
      if (handed) pending.Notes().pop_front();
    };

    length.Add(p);
    if (p.IsRest) {
      const int rc = join(p, "");
      if (rc != 0) result.Failures.push_back({i, RenderStep::Join, "wave tool result " + std::to_string(rc)});
      done_with_note();
      continue;
    }

    if (settings.CheckVoiceFile) host.SetSampleMissingMark(i, p.SampleFound ? 0 : -1);

    // Resampling: what the worker did, when it was asked for exactly this.
    const NoteResample what = describe(p);
    bool cached = false;
    std::optional<int> rc;
    if (handed && !handed->IsRest && handed->What == what) {
      cached = handed->Cached;
      if (handed->Task) {
        if (!WaitLettingEventsThrough(pool, *handed->Task, host)) break;
        if (handed->Outcome->Error) std::rethrow_exception(handed->Outcome->Error);
        rc = handed->Outcome->Result;
      }
    } else {
      // The note was not handed out (or differently): its render, if any,
      // cannot be used, and the note is resampled here.
      if (handed && handed->Task) {
        pool.Wait(*handed->Task);
        DeleteFile(handed->What.Wave);
      }
      // A cached render is reused only when it is whole; a broken one is
      // rendered again over it.
      cached = !temporary && IsWholeNoteRender(what.Wave, p.Lenreq);
      if (!cached && what.Refusal.empty()) rc = RunResample(what, library, temporary, &FreqTableProgress);
    }
    bool lost = false;
    if (!cached) {
      std::string failure = what.Refusal;
      if (failure.empty() && *rc != 0) {
        failure = p.SampleFound ? "resampler result " + std::to_string(*rc)
                                : "no sample file " + p.SamplePath(project.VoiceDir);
      } else if (failure.empty() && !IsWholeNoteRender(what.Wave, p.Lenreq)) {
        // A resampler that reports success may still leave no render, a
        // render cut short, or one without (enough) samples.
        failure = "no whole render of " + FloatText(p.Lenreq) + " ms";
      }
      // A temporary render left from before never stands in for a note that
      // was not resampled.
      if (temporary && !what.Refusal.empty()) DeleteFile(what.Wave);
      lost = !failure.empty();
      if (lost) result.Failures.push_back({i, RenderStep::Resample, failure});
    }

    // Joining.
    const int jrc = join(p, what.Wave);
    if (jrc != 0) result.Failures.push_back({i, RenderStep::Join, "wave tool result " + std::to_string(jrc)});
    // The render of a lost note is never reused.
    if (lost && !temporary) DeleteFile(what.Wave);
    done_with_note();
  }
  // Notes handed out past a cancel are not joined.
  pending.Close();
  if (temporary)
    for (int32_t slot = 0; slot < ahead; ++slot) DeleteFile(temp_render(slot));

  // A cancel, also one during the last note's frequency table, leaves the
  // old output as it was: the notes joined so far are thrown away.
  result.Cancelled = cancelled();
  if (result.Cancelled) {
    DeleteWaveParts(output);
  } else {
    result.OutputExists = JoinWaveParts(output, &result.JoinError, &length);
  }
  scope.EndProgressNow();
  return result;
}

}  // namespace nesk
