#include "render/RenderSetUp.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "render/RenderClaim.h"
#include "render/RenderHost.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/PrefixMap.h"

namespace nesk {
namespace fs = std::filesystem;

std::string ForeignLinkText(const std::string& link) {
  return GetMessageText("{1} は共有フォルダにある他のユーザーのリンクです。リンク先に書き込まないため、合成しません。", link);
}

std::string RenderFailedText(const std::string& reason) {
  std::string text = GetMessageText("wavファイルの生成に失敗しました。設定を確認してください。");
  if (!reason.empty()) text += "\r\n" + reason;
  return text;
}

RenderStart StartRender(RenderHost& host, NoteSequence& song, const ProjectState& project,
                        const std::string& base_path, int32_t first, int32_t last, std::string& output) {
  RenderStart start;
  start.AutoPitch = host.AutoPitchMode2Checked();
  start.Nothing = first == -1 && last == -1;
  if (start.Nothing) return start;
  song.EqualizeArrays();
  if (first <= last && (first < 0 || last >= song.NoteCount()))
    throw RenderError(NotesOutsideText(first, last, song.NoteCount()));
  LoadPrefixMap(project.VoiceDir);
  if (output.empty()) output = DefaultRenderOutput(base_path);
  start.CacheName = CacheFolderName(project.CacheDir, base_path);
  start.CacheFolder = DirectCacheFolder(project.CacheDir, base_path);
  // The notes are written where the cache folder leads: never through a
  // link another user put in a shared folder.
  if (EditorSettings().CacheEnable) {
    const std::string refused = LinkNotFollowedAt(start.CacheFolder);
    if (!refused.empty()) throw RenderPathError(ForeignLinkText(refused));
  }
  return start;
}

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
                                         ShownText(path)));
}

std::string CacheFolderName(const std::string& cache_dir, const std::string& base_path) {
  return cache_dir.empty() ? BaseNameWithoutExtension(base_path) + ".cache" : cache_dir;
}

std::string DirectCacheFolder(const std::string& cache_dir, const std::string& base_path) {
  std::string folder = CacheFolderName(cache_dir, base_path);
  const bool absolute = folder.find("\\\\") != std::string::npos || folder.find(':') != std::string::npos ||
                        IsAbsolutePath(folder);
  if (!absolute) folder = FolderWithSeparator(base_path) + folder;
  return folder;
}

std::string DefaultRenderOutput(const std::string& base_path) { return BaseNameWithoutExtension(base_path) + ".wav"; }

void DeleteBatchesStartingWith(const std::string& path, const std::vector<std::string>& prefixes) {
  const std::string head = FolderWithSeparator(path);
  std::error_code ec;
  for (fs::directory_iterator it(FsPath(head.empty() ? "." : head), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const std::string name = it->path().filename().string();
    if (!EndsWithNoCase(name, ".bat")) continue;
    for (const std::string& prefix : prefixes) {
      if (name.rfind(prefix, 0) == 0) {
        fs::remove(it->path(), sec);
        break;
      }
    }
  }
}

bool BatchToolsAllowed(RenderHost& host, const ProjectState& project) {
  const EditorSettingsData& settings = EditorSettings();
  std::vector<RenderToolPath> differing;
  if (!project.Tool1.empty() && ResolveAgainstProgramFolder(project.Tool1) != ResolveAgainstProgramFolder(settings.Tool1Path))
    differing.push_back({"Tool1", project.Tool1, settings.Tool1Path});
  if (!project.Tool2.empty() && ResolveAgainstProgramFolder(project.Tool2) != ResolveAgainstProgramFolder(settings.Tool2Path))
    differing.push_back({"Tool2", project.Tool2, settings.Tool2Path});
  return differing.empty() || host.ConfirmProjectTools(differing);
}

}  // namespace nesk
