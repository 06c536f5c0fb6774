// The note dialogs as the main window's user port opens them.
#include <QLineEdit>
#include <QWidget>

#include "forms/FormSupport.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/QtUiPort.h"
#include "notedialogs/forms/DefaultDialogs.h"
#include "notedialogs/forms/FromListNames.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "platform/numfmt.h"

namespace nesk {

namespace {

// The main window's tempo and portamento normalising, as the mode-2 dialog
// reaches them through the launcher's arguments.
class ArgsMode2Host : public Mode2Host {
 public:
  explicit ArgsMode2Host(Mode2DialogArgs& args) : args_(args) {}
  float GetTempo(int32_t index) override { return args_.GetTempo ? args_.GetTempo(index) : 120.f; }
  void NormalizePBW(int32_t& leng, std::string& data, float tempo) override {
    if (args_.NormalizePBW) args_.NormalizePBW(leng, data, tempo);
  }

 private:
  Mode2DialogArgs& args_;
};

}  // namespace

int32_t QtUiPort::ShowNoteProperty(NoteSequence& song, NotePropertyArgs& args) {
  return frmNoteProperty::ShowProperty(args.St, args.En, song, owner_) ? 1 : 0;
}

bool QtUiPort::ShowPitchEditor(NoteSequence& song, PitchEditorArgs& args) {
  return Form2::ShowEditor(args.Tempo, args.OtoPath, args.CachePath, args.Index, song, owner_);
}

bool QtUiPort::ShowMode2Dialog(NoteSequence& song, Mode2DialogArgs& args) {
  ArgsMode2Host host(args);
  return frmMode2::ShowDialog(args.St, args.En, song, host, owner_);
}

bool QtUiPort::ShowEnvelopeDialog(EnvelopeDialogArgs& args) {
  return frmNotePropEx::ShowDialog(args.Tempo, args.Length, args.Env, args.Pre, args.Ovl, args.Pre0, args.Ovl0,
                                   args.Pre1, args.Ovl1, owner_);
}

void QtUiPort::ShowEditBox(std::string& text) { frmEditBox::ShowDialog(text, owner_); }

void QtUiPort::ShowDefaultProperty() { frmDefaultProperty::ShowModal(owner_); }

void QtUiPort::ShowFromList(FromListArgs& args) {
  // One sound list stays beside the main window between openings; its close
  // box unloads it.
  auto* list = owner_ ? owner_->findChild<frmFromList*>(from_list_names::kWindow) : nullptr;
  if (!list) {
    list = new frmFromList(owner_);
    list->setAttribute(Qt::WA_DeleteOnClose);
  }
  double tempo = 0;
  if (owner_)
    if (auto* box = owner_->findChild<QLineEdit*>(kTempoBox)) tempo = Val(S(box->text()));
  list->ShowDialog(args.OtoPath, tempo, args.Insert);
}

}  // namespace nesk
