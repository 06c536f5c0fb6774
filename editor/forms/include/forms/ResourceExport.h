// The forms whose caption files the options dialog's resource export writes.
// Each form is reached through a factory that loads it without showing it;
// the export drops it afterwards. Later parts of the editor register their
// real forms under the same names; until then a placeholder with the form's
// caption stands in.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/Localisation.h"

namespace nesk {

using ExportFormFactory = std::function<std::unique_ptr<LocalizableForm>()>;

// Replaces the factory of a form ("Form1", "Form3", "frmNoteProperty",
// "frmOmakase", "frmPrefixmap", "frmVoicesetManager", "frmOptions"); an empty
// factory puts the placeholder back.
void RegisterExportForm(std::string name, ExportFormFactory factory);
// The form of that name, loaded for the export (never null).
std::unique_ptr<LocalizableForm> LoadExportForm(std::string_view name);

// A LocalizableForm that forwards to a form it does not own (a window that
// stays open, such as the main window).
class BorrowedForm : public LocalizableForm {
 public:
  explicit BorrowedForm(LocalizableForm& form) : form_(form) {}
  std::string FormName() const override { return form_.FormName(); }
  std::string FormCaption() const override { return form_.FormCaption(); }
  void SetFormCaption(std::string_view c) override { form_.SetFormCaption(c); }
  std::vector<LocalizableControl> Controls() const override { return form_.Controls(); }
  void SetControlText(const CaptionText& t) override { form_.SetControlText(t); }

 private:
  LocalizableForm& form_;
};

// Writes the caption files of every localised form, in this order: Form1
// (menus, then labels and buttons with lists), Form3 (both), frmNoteProperty,
// frmOmakase, frmPrefixmap (labels and buttons), frmVoicesetManager (both),
// and last `options` (labels and buttons) — the options dialog that runs the
// export. Throws std::runtime_error when a file cannot be written.
void ExportResources(const LocalizableForm& options);

}  // namespace nesk
