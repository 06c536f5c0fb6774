#include "render/DirectRender.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "render/FreqTableProgress.h"
#include "render/Join.h"
#include "render/NoteRender.h"
#include "render/RenderCache.h"
#include "render/RenderHost.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/WaitFlags.h"
#include "songdata/PrefixMap.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kResamplerLibrary = "resamplerlib.so";
constexpr const char* kJoinLibrary = "tapejoin2.so";
constexpr const char* kTempRender = "temp$$$.wav";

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
    throw RenderError("cannot load " + path + ": " + (why ? why : "unknown error"));
  }
  void* entry = dlsym(handle, "exec");
  if (!entry) throw RenderError("no entry point exec in " + path);
  bound.emplace(path, entry);
  return entry;
}

std::string LibraryPath(const char* name) { return NativePath(ProgramFolder() + "/" + name); }

// Old helper batches of the batch route: "<base>_helper*.bat" in basePath's
// folder.
void DeleteHelperBatches(const std::string& base_path) {
  const std::string head = FolderWithSeparator(base_path);
  const std::string prefix = BaseNameWithoutExtension(base_path) + "_helper";
  std::error_code ec;
  for (fs::directory_iterator it(FsPath(head.empty() ? "." : head), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && EndsWithNoCase(name, ".bat")) fs::remove(it->path(), sec);
  }
}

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
// messages go nowhere, as for a program started without a console.
int RunTool(std::vector<std::string> argv) {
  for (std::string& a : argv) a = ToProcessText(a);
  StartOptions options;
  options.nullStdHandles = true;
  int32_t pid = 0;
  std::string error;
  if (!StartProcess(argv, options, pid, &error)) throw RenderError("cannot start " + argv[0] + ": " + error);
  ProcessHandle handle = ProcessHandle::Open(pid);
  int code = -1;
  if (!handle.valid() || handle.Wait(-1, &code) != WaitResult::Ended) return -1;
  return code;
}

int CallJoinLibrary(const std::vector<std::string>& texts) {
  auto join = reinterpret_cast<JoinExec>(BindExec(LibraryPath(kJoinLibrary)));
  std::vector<std::string> t;
  for (const std::string& s : texts) t.push_back(ToProcessText(s));
  t.resize(15);
  return join(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
              t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
              t[12].c_str(), t[13].c_str(), t[14].c_str());
}

int CallResamplerLibrary(const std::vector<std::string>& texts) {
  auto resample = reinterpret_cast<ResampleExec>(BindExec(LibraryPath(kResamplerLibrary)));
  std::vector<std::string> t;
  for (const std::string& s : texts) t.push_back(ToProcessText(s));
  t.resize(13);
  return resample(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                  t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
                  t[12].c_str(), &FreqTableProgress);
}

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
    const auto c = static_cast<unsigned char>(path[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool whole = n > 0 && i + n <= path.size();
    for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(path[i + k]) & 0xC0) == 0x80;
    if (whole) {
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

void RequireToolPath(const std::string& path, ToolText how) {
  bool fits = true;
  if (how == ToolText::Arguments) {
    // A tool may read its texts as UTF-8 where they are, else as CP932, or
    // as CP932 only: either way it must come back to the same bytes.
    const std::string text = ToProcessText(path);
    fits = FromProcessText(text) == path && Cp932ToUtf8(text) == path;
  } else {
    const std::string cp932 = Utf8ToCp932(path, &fits);
    fits = fits && Cp932ToUtf8(cp932) == path;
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
    throw RenderError("notes " + std::to_string(first) + " to " + std::to_string(last) +
                      " lie outside the song of " + std::to_string(song.NoteCount()) + " notes");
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
  if (!library) {
    std::vector<RenderToolPath> differing;
    if (!tool1.empty() && ResolveAgainstProgramFolder(tool1) != ResolveAgainstProgramFolder(settings.Tool1Path))
      differing.push_back({"Tool1", tool1, settings.Tool1Path});
    if (!tool2.empty() && ResolveAgainstProgramFolder(tool2) != ResolveAgainstProgramFolder(settings.Tool2Path))
      differing.push_back({"Tool2", tool2, settings.Tool2Path});
    if (!differing.empty() && !host.ConfirmProjectTools(differing)) {
      result.ToolsRefused = true;
      return result;
    }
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
  if (!DirectoryExists(cache)) MakeDirectory(cache);
  // Other editors' deletions wait while the render reads from the cache;
  // scratch files that killed renders left in it go.
  const FolderLock cache_lock(cache, FolderLockMode::Shared, true);
  RemoveStaleTempFiles(cache);
  const std::string temp_render = cache + "\\" + kTempRender;
  const int32_t count = first <= last ? last - first + 1 : 0;

  if (library) {
    scope.StartLibraryProgress(count);
    AbortRequested = 0;
  }

  // The wave tool: one call appends one note or rest to the output's parts.
  auto join = [&](const NoteRenderParams& p, const std::string& input) {
    if (library) return CallJoinLibrary(JoinArgsLibrary(p, output, input, project.VoiceDir));
    std::vector<std::string> argv{tool1};
    for (auto& a : JoinArgsProgram(p, output, input, project.VoiceDir)) argv.push_back(std::move(a));
    return RunTool(argv);
  };

  // The walk.
  for (int32_t i = first; i <= last; ++i) {
    if (library) {
      host.LetEventsThrough();
      if (AbortRequested.load() != 0) {
        result.Cancelled = true;
        break;
      }
      host.SetProgressMax(count);
      host.UpdateProgress(song.Words[i], i - first + 1);
    }
    const NoteRenderParams p = walker.Next(i);

    if (p.IsRest) {
      const int rc = join(p, "");
      if (rc != 0) result.Failures.push_back({i, RenderStep::Join, "wave tool result " + std::to_string(rc)});
      continue;
    }

    if (settings.CheckVoiceFile) host.SetSampleMissingMark(i, p.SampleFound ? 0 : -1);

    // Resampling.
    const std::string sample_path = p.SamplePath(project.VoiceDir);
    const std::string wave = settings.CacheEnable ? p.CacheWaveName(cache) : temp_render;
    // A cached render is reused only when it is whole; a broken one is
    // rendered again over it.
    const bool cached = settings.CacheEnable && IsWholeCachedRender(wave);
    if (!cached) {
      // The shared temporary render of the note before must never stand in
      // for this note's.
      if (!settings.CacheEnable) DeleteFile(wave);
      std::string failure;
      if (!p.SampleInsideVoiceFolder) {
        failure = "the sample name leaves the voice folder: " + p.Sample;
      } else {
        int rc;
        if (library) {
          rc = CallResamplerLibrary(ResampleArgs(p, sample_path, wave, RenderRoute::Direct, true));
        } else {
          std::vector<std::string> argv{tool2,
                                        sample_path,
                                        wave,
                                        p.NoteName,
                                        FormatNumber(p.Vel, "0.0"),
                                        p.Flags,
                                        FormatNumber(p.Offset, "0.0###"),
                                        FloatText(p.Lenreq),
                                        FormatNumber(p.Consonant, "0.0###"),
                                        FormatNumber(p.Blank, "0.0###")};
          for (auto& item : BlankItems(p.Params)) argv.push_back(item);
          rc = RunTool(argv);
        }
        if (rc != 0 || !FileExists(wave))
          failure = p.SampleFound ? "resampler result " + std::to_string(rc) : "no sample file " + sample_path;
      }
      if (!failure.empty()) result.Failures.push_back({i, RenderStep::Resample, failure});
    }

    // Joining.
    const int rc = join(p, wave);
    if (rc != 0) result.Failures.push_back({i, RenderStep::Join, "wave tool result " + std::to_string(rc)});
  }

  // The join.
  if (!settings.CacheEnable) DeleteFile(temp_render);
  result.OutputExists = JoinWaveParts(output, &result.JoinError);
  scope.EndProgressNow();
  return result;
}

}  // namespace nesk
