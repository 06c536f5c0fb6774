#include "forms/ResourceExport.h"

#include <map>

#include "forms/OptionsNames.h"

namespace nesk {

namespace {

// The forms the export writes, by the objectName each is registered under.
constexpr const char* kMainWindowForm = "Form1";                    // the main window
constexpr const char* kProjectSettingsForm = "Form3";               // the project settings dialog
constexpr const char* kNotePropertyForm = "frmNoteProperty";        // the note property dialog
constexpr const char* kOmakaseForm = "frmOmakase";                  // the おま☆かせ note tool
constexpr const char* kPrefixMapForm = "frmPrefixmap";              // the prefix map editor
constexpr const char* kVoicesetManagerForm = "frmVoicesetManager";  // the voice set manager
constexpr const char* kOptionsForm = options_names::kWindow;        // the options dialog, which runs the export

// A form not built yet: its name and designed caption, no controls.
class PlaceholderForm : public LocalizableForm {
 public:
  PlaceholderForm(std::string name, std::string caption) : name_(std::move(name)), caption_(std::move(caption)) {}
  std::string FormName() const override { return name_; }
  std::string FormCaption() const override { return caption_; }
  void SetFormCaption(std::string_view c) override { caption_ = c; }
  std::vector<LocalizableControl> Controls() const override { return {}; }
  void SetControlText(const CaptionText&) override {}

 private:
  std::string name_;
  std::string caption_;
};

std::string DesignedCaption(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> captions = {
      {kMainWindowForm, "NESK"},
      {kProjectSettingsForm, "プロジェクトの設定"},
      {kNotePropertyForm, "音符のプロパティ"},
      {kOmakaseForm, "おま☆かせ"},
      {kPrefixMapForm, "PrefixMapエディタ"},
      {kVoicesetManagerForm, "原音設定"},
      {kOptionsForm, "ｵﾌﾟｼｮﾝ"},
  };
  auto it = captions.find(name);
  return it == captions.end() ? std::string(name) : it->second;
}

std::map<std::string, ExportFormFactory, std::less<>>& Registry() {
  static std::map<std::string, ExportFormFactory, std::less<>> registry;
  return registry;
}

}  // namespace

void RegisterExportForm(std::string name, ExportFormFactory factory) {
  if (factory) {
    Registry()[std::move(name)] = std::move(factory);
  } else {
    Registry().erase(name);
  }
}

std::unique_ptr<LocalizableForm> LoadExportForm(std::string_view name) {
  auto it = Registry().find(name);
  if (it != Registry().end()) {
    if (auto form = it->second()) return form;
  }
  return std::make_unique<PlaceholderForm>(std::string(name), DesignedCaption(name));
}

void ExportResources(const LocalizableForm& options) {
  {
    auto form1 = LoadExportForm(kMainWindowForm);
    ExportMenuStrings(*form1);
    ExportLabelButtonStrings(*form1, true);
  }
  // The forms below are loaded for the export only and unloaded at the end.
  auto form3 = LoadExportForm(kProjectSettingsForm);
  ExportMenuStrings(*form3);
  ExportLabelButtonStrings(*form3);
  auto noteProperty = LoadExportForm(kNotePropertyForm);
  auto omakase = LoadExportForm(kOmakaseForm);
  auto prefixmap = LoadExportForm(kPrefixMapForm);
  ExportLabelButtonStrings(*noteProperty);
  ExportLabelButtonStrings(*omakase);
  ExportLabelButtonStrings(*prefixmap);
  {
    auto manager = LoadExportForm(kVoicesetManagerForm);
    ExportMenuStrings(*manager);
    ExportLabelButtonStrings(*manager);
  }
  ExportLabelButtonStrings(options);
}

}  // namespace nesk
