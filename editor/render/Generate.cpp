#include "render/Generate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <optional>

#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/text_util.h"
#include "render/DirectRender.h"
#include "render/Join.h"
#include "render/RenderCache.h"
#include "render/RenderClaim.h"
#include "render/RenderSetUp.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"

namespace nesk {

namespace {

// How many lost notes the message names one by one.
constexpr size_t kNamedLostNotes = 5;

std::vector<int32_t> LostNotes(const std::vector<RenderNoteFailure>& failures) {
  std::set<int32_t> lost;
  for (const RenderNoteFailure& f : failures) lost.insert(f.Index);
  return {lost.begin(), lost.end()};
}

// The batch leaves each sung note's render in a file of its own: a note
// whose file is missing, cut short or without its samples after the batch
// has been lost, and its file goes, so that no render reuses it.
std::vector<int32_t> LostNotes(const std::vector<BatchNoteFile>& files) {
  std::set<int32_t> lost;
  for (const BatchNoteFile& f : files) {
    if (IsWholeNoteRender(f.Path, f.RequiredMs)) continue;
    lost.insert(f.Index);
    if (IsRenderCacheName(FileNamePart(f.Path))) DeleteFile(f.Path);
  }
  return {lost.begin(), lost.end()};
}

std::string LostNotesMessage(const NoteSequence& song, const std::string& output, const std::vector<int32_t>& lost) {
  std::string list;
  for (size_t k = 0; k < lost.size() && k < kNamedLostNotes; ++k) {
    const int32_t i = lost[k];
    const std::string lyric = i >= 0 && i < static_cast<int32_t>(song.Words.size()) ? song.Words[i] : std::string();
    if (k > 0) list += GetMessageText("、");
    list += GetMessageText("{1}番目「{2}」", std::to_string(i + 1), lyric);
  }
  if (lost.size() > kNamedLostNotes)
    list += GetMessageText("、ほか{1}個", std::to_string(lost.size() - kNamedLostNotes));
  return GetMessageText("{1}を作成しましたが、{2}個のノートを生成できませんでした（その部分は無音です）。\\n{3}",
                        output, std::to_string(lost.size()), list);
}

// The boxes of a render that holds its output's claim: shown once the claim
// is let go (Show), so that no other render is turned away while a box is
// open, or when this goes (a render that throws still has its boxes shown,
// before the error's).
class HeldNotices {
 public:
  explicit HeldNotices(GenerateHost& host) : host_(host) {}
  ~HeldNotices() {
    try {
      Show();
    } catch (...) {
    }
  }
  HeldNotices(const HeldNotices&) = delete;
  HeldNotices& operator=(const HeldNotices&) = delete;
  void Add(std::string text, MessageIcon icon) { held_.push_back({std::move(text), icon, {}}); }
  void Add(std::vector<RenderNotice>&& notices) {
    for (RenderNotice& n : notices) held_.push_back(std::move(n));
  }
  void Show() {
    std::vector<RenderNotice> shown;
    shown.swap(held_);
    for (const RenderNotice& n : shown) host_.ShowMessage(n.Text, n.Icon, n.Title);
  }

 private:
  GenerateHost& host_;
  std::vector<RenderNotice> held_;
};

// Why no render is made when the claim's record cannot be written.
std::string UnwritableFolderMessage(const std::string& claimed, const OutputClaim& claim) {
  return GetMessageText("{1} のフォルダ {2} に書き込めないため、合成しません。\\n{3}", claimed, claim.Folder(),
                        claim.Why());
}

// The file a render writes: the batch route makes the output a WAV file.
std::string ClaimedOutput(const EditorSettingsData& settings, const std::string& out_file) {
  if (settings.NonBatchMode || settings.UseDLL || AsciiLower(ExtensionPart(out_file)) == ".wav") return out_file;
  return out_file + ".wav";
}

// The batch route: the batch written for the whole song and run by the
// interpreter into the claimed output. Nothing when the project's tools were
// refused or the user has been told why nothing was rendered.
std::optional<DirectRenderResult> RenderByBatch(GenerateHost& host, HeldNotices& notices, OutputClaim& claim,
                                                const std::string& claimed, const std::string& extension,
                                                const std::string& head) {
  ProjectState& project = host.Project();
  const EditorSettingsData& settings = EditorSettings();
  NoteSequence& song = host.Song();
  if (!BatchToolsAllowed(host, project)) return std::nullopt;
  auto relative_to_batch = [&](const std::string& out) {
    return extension == ".bat" && !head.empty() && out.rfind(head, 0) == 0 ? out.substr(head.size()) : out;
  };
  // An output that is a link: the batch writes the file the link names, and
  // the project keeps the link.
  const bool linked = claim.Target() != claimed;
  struct KeepLink {
    ProjectState& project;
    std::string link;
    ~KeepLink() {
      if (!link.empty()) project.OutFile = link;
    }
  } keep_link{project, linked ? relative_to_batch(claimed) : std::string()};
  project.OutFile = relative_to_batch(linked ? claim.Target() : project.OutFile);
  std::string batch = project.ProjectPath;
  BatchTexts texts;
  WriteProjectBatch(host, song, project, batch, &texts);
  const std::string output =
      IsAbsolutePath(project.OutFile) ? project.OutFile : FolderWithSeparator(batch) + project.OutFile;
  // The batch makes the cache folder itself; it is made first here so that
  // it can be held for the render, and so that a folder that cannot be
  // made is told instead of rendering into nowhere.
  const std::string cache = DirectCacheFolder(project.CacheDir, batch);
  if (settings.CacheEnable && !DirectoryExists(cache) && !MakeDirectory(cache)) {
    const std::string reason = std::strerror(errno);
    notices.Add(GetMessageText("キャッシュフォルダ {1} を作成できません。\\n{2}", cache, reason), MessageIcon::Warning);
    return std::nullopt;
  }
  DirectRenderResult result;
  OutputSetAside old_output(claim);
  if (!old_output.Recorded()) {
    notices.Add(UnwritableFolderMessage(claimed, claim), MessageIcon::Warning);
    return std::nullopt;
  }
  const FolderLock cache_lock(cache, FolderLockMode::Shared, true);
  BatchRunReport report;
  const BatchRunResult run = RunRenderBatch(host, batch, project.OutFile, &texts, &report);
  notices.Add(std::move(report.Notices));
  // A made file the record cannot name is not kept: a kill before the old
  // output is back could not tell it from the user's.
  const bool recorded = !FileExists(output) || claim.RecordWritten();
  result.Cancelled = run == BatchRunResult::Stopped;
  result.OutputExists = recorded && run == BatchRunResult::Made && IsWholeSong(output);
  result.JoinError = recorded ? std::move(report.Cause) : claim.Why();
  old_output.Finish(result.OutputExists);
  // A note is lost when its render is missing or broken after the batch,
  // or when one of its programs failed (the only sign with caching off,
  // where every note passes through one shared file).
  for (const int32_t i : LostNotes(texts.NoteFiles)) result.Failures.push_back({i, RenderStep::Resample, {}});
  for (const int32_t i : report.FailedNotes) result.Failures.push_back({i, RenderStep::Resample, {}});
  return result;
}

// The program and library routes, into the claimed output (the file a link
// names). Nothing when the project's tools were refused.
std::optional<DirectRenderResult> RenderByTools(GenerateHost& host, OutputClaim& claim) {
  ProjectState& project = host.Project();
  NoteSequence& song = host.Song();
  std::string output = claim.Target();
  DirectRenderResult result = RenderDirect(host, song, project, project.ProjectPath, 0,
                                           song.NoteCount() - 1, output);
  // (The join puts a whole WAV in place with one rename: nothing for the
  // record to tell.)
  if (result.ToolsRefused) return std::nullopt;
  return result;
}

void Report(GenerateHost& host, const DirectRenderResult& result) {
  const std::string& output = host.Project().OutFile;
  // A render the user cancelled or stopped leaves the old output as it was.
  if (result.Cancelled) {
    host.ShowMessage(GetMessageText("wavファイルの生成を中断しました。"), MessageIcon::None);
    return;
  }
  // The outcome: a render that lost notes names them instead of
  // reporting success; its output is kept so that the gaps can be heard.
  const std::vector<int32_t> lost = LostNotes(result.Failures);
  if (result.OutputExists && !lost.empty()) {
    host.ShowMessage(LostNotesMessage(host.Song(), output, lost), MessageIcon::Warning);
  } else if (result.OutputExists) {
    host.ShowMessage(GetMessageText("{1}を作成しました。", output), MessageIcon::None);
  } else {
    host.ShowMessage(RenderFailedText(result.JoinError), MessageIcon::None);
  }
}

// Why an output that was not claimed is not rendered.
std::string ClaimRefusal(const OutputClaim& claim, const std::string& claimed) {
  switch (claim.state()) {
    case OutputClaim::State::Held:
      return {};
    case OutputClaim::State::Busy:
      return GetMessageText("{1} には別の合成が書き込んでいます。その合成が終わってからやり直してください。", claimed);
    case OutputClaim::State::NoRecord:
      return GetMessageText("{1} の合成を記録するファイル {2} を安全に作成できないため、合成しません。\\n{3}", claimed,
                            claim.RecordPath(), claim.Why());
    case OutputClaim::State::Unwritable:
      return UnwritableFolderMessage(claimed, claim);
    case OutputClaim::State::LinkRefused:
      return ForeignLinkText(claim.Link());
    case OutputClaim::State::NotWave:
      break;
  }
  return GetMessageText("{1} のリンク先 {2} はwavファイルではないため、作成できません。", claimed, claim.Target());
}

// One render at a time into an output, whichever editor starts it: the
// claim is held while the render runs and let go before anything is told.
void RenderAndReport(GenerateHost& host, const std::string& extension, const std::string& head) {
  const EditorSettingsData& settings = EditorSettings();
  const bool direct = settings.NonBatchMode || settings.UseDLL;
  const std::string claimed = ClaimedOutput(settings, host.Project().OutFile);
  std::optional<DirectRenderResult> result;
  HeldNotices notices(host);
  {
    OutputClaim claim(claimed);
    for (const std::string& notice : claim.Notices()) notices.Add(notice, MessageIcon::Warning);
    if (!claim.Held()) {
      notices.Add(ClaimRefusal(claim, claimed), MessageIcon::Warning);
    } else {
      result = direct ? RenderByTools(host, claim) : RenderByBatch(host, notices, claim, claimed, extension, head);
    }
  }
  notices.Show();
  if (result) Report(host, *result);
}

void Generate(GenerateHost& host) {
  ProjectState& project = host.Project();

  // 1-2. A saved project with a voice folder.
  if (project.ProjectPath.empty()) {
    host.ShowMessage(GetMessageText(project.ProjectModified
                                        ? "このコマンドを実行する前にプロジェクトを保存してください。"
                                        : "何も作成されていません。"),
                     MessageIcon::None);
    return;
  }
  if (project.VoiceDir.empty()) {
    host.ShowMessage(GetMessageText("音声フォルダが設定されていません。プロジェクトの設定で音声ファイルの場所を設定して"
                                    "ください。"),
                     MessageIcon::Warning);
    return;
  }

  // 3-4. The project's folder, and a bare output name taken in it.
  const std::string& path = project.ProjectPath;
  const size_t cut = path.find_last_of("\\/");
  const std::string head = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  if (!project.OutFile.empty() && project.OutFile.find_first_of("\\/") == std::string::npos)
    project.OutFile = head + project.OutFile;

  // 5. The output file. Without a name yet the dialog proposes the project's
  // name as a WAV file in the project's folder (the home folder when the
  // project's path names none).
  std::string output = project.OutFile;
  if (output.empty()) {
    const char* home = std::getenv("HOME");
    const std::string folder = !head.empty() ? head : home && *home ? std::string(home) + "/" : std::string();
    const bool plainName = !project.ProjectName.empty() && project.ProjectName.find_first_of("\\/") == std::string::npos;
    output = folder + (plainName ? project.ProjectName : BaseNameWithoutExtension(name)) + ".wav";
  }
  if (!AskOutputFile(host, host, output)) return;
  project.OutFile = output;

  // 6. The render.
  try {
    RenderAndReport(host, extension, head);
  } catch (const RenderPathError& e) {
    host.ShowMessage(e.what(), MessageIcon::Warning);
  }
}

}  // namespace

void mnGenerateClick(GenerateHost& host) {
  if (EditorSettings().DebugMode) return Generate(host);
  try {
    Generate(host);
  } catch (const std::exception& e) {
    host.ShowMessage(e.what(), MessageIcon::Critical, GetMessageText("予期せぬエラー"));
  }
}

}  // namespace nesk
