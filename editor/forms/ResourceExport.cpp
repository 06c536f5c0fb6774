#include "forms/ResourceExport.h"

#include <map>

namespace nesk {

namespace {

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
      {"Form1", "NESK"},
      {"Form3", "プロジェクトの設定"},
      {"frmNoteProperty", "音符のプロパティ"},
      {"frmOmakase", "おま☆かせ"},
      {"frmPrefixmap", "PrefixMapエディタ"},
      {"frmVoicesetManager", "原音設定"},
      {"frmOptions", "ｵﾌﾟｼｮﾝ"},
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
    auto form1 = LoadExportForm("Form1");
    ExportMenuStrings(*form1);
    ExportLabelButtonStrings(*form1, true);
  }
  // The forms below are loaded for the export only and unloaded at the end.
  auto form3 = LoadExportForm("Form3");
  ExportMenuStrings(*form3);
  ExportLabelButtonStrings(*form3);
  auto noteProperty = LoadExportForm("frmNoteProperty");
  auto omakase = LoadExportForm("frmOmakase");
  auto prefixmap = LoadExportForm("frmPrefixmap");
  ExportLabelButtonStrings(*noteProperty);
  ExportLabelButtonStrings(*omakase);
  ExportLabelButtonStrings(*prefixmap);
  {
    auto manager = LoadExportForm("frmVoicesetManager");
    ExportMenuStrings(*manager);
    ExportLabelButtonStrings(*manager);
  }
  ExportLabelButtonStrings(options);
}

}  // namespace nesk
