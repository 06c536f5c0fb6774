#include "render/Generate.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "platform/paths.h"
#include "render/DirectRender.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"

namespace nesk {

namespace {

void Generate(GenerateHost& host) {
  ProjectState& project = host.Project();
  const EditorSettingsData& settings = EditorSettings();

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
  NoteSequence& song = host.Song();
  bool made = false;
  if (settings.NonBatchMode || settings.UseDLL) {
    const DirectRenderResult result = RenderDirect(host, song, project, project.ProjectName, project.ProjectPath, 0,
                                                   song.NoteCount() - 1, project.OutFile);
    if (result.ToolsRefused) return;
    made = FileExists(project.OutFile);
  } else {
    if (!BatchToolsAllowed(host, project)) return;
    if (extension == ".bat" && !head.empty() && project.OutFile.rfind(head, 0) == 0)
      project.OutFile = project.OutFile.substr(head.size());
    std::string batch = project.ProjectPath;
    WriteProjectBatch(host, song, project, batch);
    made = RunBatch(host, batch, project.OutFile);
  }

  // 7. The outcome.
  if (made) {
    host.ShowMessage(GetMessageText("{1}を作成しました。", project.OutFile), MessageIcon::None);
  } else {
    host.ShowMessage(GetMessageText("wavファイルの生成に失敗しました。設定を確認してください。"), MessageIcon::None);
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
