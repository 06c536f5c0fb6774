// The note property window (frmNoteProperty) over NotePropertyModel, and its
// single-note entry, which can also open the pitch editor on its own.

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <filesystem>

#include "forms/FormSupport.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/NoteNames.h"
#include "songdata/OtoEntries.h"
#include "songdata/VoiceBankLyrics.h"
#include "notedialogs/NotePropertyNames.h"

namespace nesk {

using namespace note_property_names;

namespace {

// Edits the properties of one note or of a range, with a NotePropertyModel holding the values and
// deciding what each control shows. Handlers pass the user's action to the model, and Refresh
// copies the model back to the widgets, with refreshing_ muting the scroll bars meanwhile.
// ShowProperty works on a range in a song. ShowDialog0 works on a single note held in the caller's
// variables and can run the pitch editor in place of this window. Both write back only after the
// window was accepted.
QLabel* Label(const char* text, QWidget* parent) { return new QLabel(Q(text), parent); }

// Auto-default is switched off so that Enter goes to OK, which the constructor makes the default,
// and not to whichever button has the focus.
QPushButton* Button(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(Q(text), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

frmNoteProperty::frmNoteProperty(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setWindowTitle(Q("音符のプロパティ"));
  for (int i = 0; i < kPropFieldCount; ++i) {
    boxes_[i] = new QLineEdit(this);
    boxes_[i]->setObjectName(PropFieldName(PropField(i)));
    // Needed for double-clicks, which QLineEdit does not report as a signal; eventFilter passes
    // them to the model.
    boxes_[i]->installEventFilter(this);
    PropField f = PropField(i);
    // textEdited is silent when Refresh calls setText, so the handler does not call itself and
    // needs no refreshing_ test.
    connect(boxes_[i], &QLineEdit::textEdited, this, [this, f](const QString& t) {
      model.TextChanged(f, S(t));
      Refresh();
    });
  }
  cboNote = new QComboBox(this);
  cboNote->setObjectName(kNoteList);
  for (const std::string& n : NotePropertyModel::NoteListItems()) cboNote->addItem(Q(n));
  connect(cboNote, &QComboBox::activated, this, [this](int i) {
    model.NoteListClicked(i, S(cboNote->itemText(i)));
    Refresh();
  });
  vscrlVolume = new QScrollBar(Qt::Vertical, this);
  vscrlVolume->setObjectName(kVolumeScroll);
  vscrlVolume->setRange(NotePropertyModel::kVolumeScrollMin, NotePropertyModel::kVolumeScrollMax);
  vscrlModulation = new QScrollBar(Qt::Vertical, this);
  vscrlModulation->setObjectName(kModulationScroll);
  vscrlModulation->setRange(NotePropertyModel::kModulationScrollMin, NotePropertyModel::kModulationScrollMax);
  // Both bars take the height of the Volume box, so they fit in one grid row with their fields;
  // the boxes must exist by now.
  for (QScrollBar* s : {vscrlVolume, vscrlModulation}) s->setFixedHeight(Box(PropField::Volume)->sizeHint().height());
  // valueChanged also fires when Refresh moves the bar. Without the test, showing a volume would
  // count as scrolling and could replace the model's text.
  connect(vscrlVolume, &QScrollBar::valueChanged, this, [this](int v) {
    if (refreshing_) return;
    model.VolumeScrolled(v);
    Refresh();
  });
  connect(vscrlModulation, &QScrollBar::valueChanged, this, [this](int v) {
    if (refreshing_) return;
    model.ModulationScrolled(v);
    Refresh();
  });
  chkNoFilter = new TriCheckBox(Q("No Formant Filter"), this);
  chkNoFilter->setObjectName(kNoFilterBox);
  chkNoFilter->setTristate(true);
  // The model is given two states: the one at the press, and the plain two-state toggle, where
  // checked gives unchecked and both other states give checked. The box then shows whatever the
  // model has stored in noFilter, not necessarily the toggle.
  chkNoFilter->next = [this](Qt::CheckState cur) {
    TriState plain = cur == Qt::Checked ? TriState::Unchecked : TriState::Checked;
    model.NoFilterClicked(FromCheck(chkNoFilter->atPress), plain);
    return ToCheck(model.noFilter);
  };
  cmdOK = Button(kOkButton, "OK", this);
  cmdOK->setDefault(true);
  cmdCancel = Button(kCancelButton, "キャンセル", this);
  cmdGen = Button(kGenButton, "原音値", this);
  cmdClear = Button(kClearButton, "クリア", this);
  cmdOthers = Button(kOthersButton, "Others...", this);
  cmdEditPitches = Button(kEditPitchesButton, "ピッチ編集...", this);
  lblDetail = Label("▽詳細", this);
  lblDetail->setObjectName(kDetailLabel);
  lblHideDetail = Label("△隠す", this);
  lblHideDetail->setObjectName(kHideDetailLabel);
  lblCommand = Label("Others", this);
  lblCommand->setObjectName(kCommandLabel);
  for (QLabel* l : {lblDetail, lblHideDetail}) {
    // These labels serve as buttons: the filter catches their mouse presses, and the hand cursor
    // shows that they can be clicked.
    l->installEventFilter(this);
    l->setCursor(Qt::PointingHandCursor);
  }

  auto* grid = new QGridLayout;
  // Each logical column takes four grid columns: label, control, extra control and unit. The
  // volume row, with col = 1, therefore puts its label in 4, the box in 5, the scroll bar in 6 and
  // the percent sign in 7.
  auto add = [&](int row, int col, const char* label, QWidget* w, const char* unit = nullptr, QWidget* extra = nullptr) {
    grid->addWidget(Label(label, this), row, col * 4);
    grid->addWidget(w, row, col * 4 + 1);
    if (extra) grid->addWidget(extra, row, col * 4 + 2);
    if (unit) grid->addWidget(Label(unit, this), row, col * 4 + 3);
  };
  add(0, 0, "詞", Box(PropField::Word));
  add(0, 1, "キー", cboNote);
  add(1, 0, "長さ", Box(PropField::Leng));
  add(1, 1, "音量", Box(PropField::Volume), "%", vscrlVolume);
  add(2, 0, "先行発声", Box(PropField::Offset), "ミリ秒");
  add(2, 1, "モジュレーション", Box(PropField::Modulation), "%", vscrlModulation);
  add(3, 0, "オーバーラップ", Box(PropField::Overlap), "ミリ秒");
  add(3, 1, "子音速度（β）", Box(PropField::Vel));
  auto* genRow = new QHBoxLayout;
  genRow->addWidget(cmdGen);
  genRow->addWidget(cmdClear);
  genRow->addStretch();
  genRow->addWidget(lblDetail);
  genRow->addWidget(lblHideDetail);

  // The details have a parent widget of their own, so Refresh can show or hide them all with one
  // call.
  detail = new QWidget(this);
  auto* dgrid = new QGridLayout(detail);
  dgrid->setContentsMargins(0, 0, 0, 0);
  dgrid->addWidget(Label("BRE", detail), 0, 0);
  dgrid->addWidget(Box(PropField::Bre), 0, 1);
  dgrid->addWidget(Label("0～100(normal=50)", detail), 0, 2);
  dgrid->addWidget(chkNoFilter, 0, 3);
  dgrid->addWidget(Label("Flags", detail), 1, 0);
  dgrid->addWidget(Box(PropField::Flags), 1, 1, 1, 3);
  dgrid->addWidget(lblCommand, 2, 0);
  dgrid->addWidget(Box(PropField::OtherCommands), 2, 1);
  dgrid->addWidget(cmdOthers, 2, 2);
  dgrid->addWidget(cmdEditPitches, 2, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(genRow);
  top->addWidget(detail);
  top->addLayout(buttons);
  // Lets the window shrink and grow with its contents when the details are hidden or shown.
  top->setSizeConstraint(QLayout::SetFixedSize);

  // OK goes through Accept and not straight to QDialog::accept, so that the model can refuse the
  // values and keep the window open.
  connect(cmdOK, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdGen, &QPushButton::clicked, this, [this] {
    model.GenPressed();
    Refresh();
  });
  connect(cmdClear, &QPushButton::clicked, this, [this] {
    model.ClearPressed();
    Refresh();
  });
  connect(cmdOthers, &QPushButton::clicked, this, [this] {
    std::string text = model.OthersDialogText();
    // text is passed by reference and comes back edited. The text window has no cancelled result,
    // so the model is handed the text after every visit.
    frmEditBox::ShowDialog(text, this);
    model.OthersDialogReturned(text);
  });
}

bool frmNoteProperty::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < kPropFieldCount; ++i) {
      if (o == boxes_[i]) {
        model.DoubleClicked(PropField(i));
        Refresh();
        // Returning true keeps the double-click from the line edit, which would otherwise select a
        // word after the model has changed the field.
        return true;
      }
    }
  }
  if (e->type() == QEvent::MouseButtonPress && (o == lblDetail || o == lblHideDetail)) {
    // The label that was clicked gives the new state: lblDetail opens the details and
    // lblHideDetail closes them. Refresh then shows the other label.
    model.SetDetailExpanded(o == lblDetail);
    Refresh();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void frmNoteProperty::Refresh() {
  refreshing_ = true;
  setWindowTitle(Q(model.caption));
  for (int i = 0; i < kPropFieldCount; ++i) {
    const PropBox& b = model.boxes[i];
    // A box is written only when its text differs, so a Refresh caused by typing leaves the cursor
    // in place.
    if (S(boxes_[i]->text()) != b.text) boxes_[i]->setText(Q(b.text));
    // The style sheet is set on every pass, as a field can change between applied and not applied;
    // the empty string removes the grey again.
    boxes_[i]->setStyleSheet(b.applied ? QString() : QString("background: rgb(224,224,224); color: gray;"));
  }
  // An empty note name selects row 0 directly. findText gives -1 for a name that is not in the
  // list, and the next line turns that into row 0 too.
  int idx = model.noteName.empty() ? 0 : cboNote->findText(Q(model.noteName));
  cboNote->setCurrentIndex(idx < 0 ? 0 : idx);
  cboNote->setStyleSheet(model.noteApplied ? QString() : QString("background: rgb(224,224,224);"));
  chkNoFilter->setCheckState(ToCheck(model.noFilter));
  vscrlVolume->setValue(model.volumeScroll);
  vscrlModulation->setValue(model.modulationScroll);
  cmdGen->setVisible(model.showGen);
  cmdOthers->setEnabled(model.othersEnabled);
  cmdOthers->setVisible(!model.singleEntry);
  cmdEditPitches->setVisible(model.singleEntry);
  cmdEditPitches->setEnabled(model.pitchButtonEnabled);
  cmdEditPitches->setText(Q(model.pitchButtonCaption));
  // The same field serves two uses: for a single note it is captioned Others and aligned left, for
  // a range it is captioned STP and aligned right.
  lblCommand->setText(model.singleEntry ? QString("Others") : QString("STP"));
  Box(PropField::OtherCommands)->setAlignment(model.singleEntry ? Qt::AlignLeft : Qt::AlignRight);
  Box(PropField::Vel)->setVisible(!model.singleEntry);
  lblDetail->setVisible(!model.detailExpanded);
  lblHideDetail->setVisible(model.detailExpanded);
  detail->setVisible(model.detailExpanded);
  refreshing_ = false;
}

// Refresh runs before the message, so the user sees the fields as ValidateOk left them. The
// message and the result are tested separately: a refusal text is shown even if ok is true, and
// the window closes only on ok.
void frmNoteProperty::Accept() {
  bool ok = model.ValidateOk();
  Refresh();
  if (!model.refusal.empty()) ShowMessageBox(this, model.refusal, {}, BoxButtons::Ok, BoxIcon::Warning);
  if (ok) accept();
}

// st and en are both inclusive. With 4 notes, 0 to 3 is accepted while en = 4 is refused, and an
// empty song is refused for every range. The check comes first because OpenProperty is given these
// indexes.
bool frmNoteProperty::ShowProperty(int32_t st, int32_t en, NoteSequence& song, QWidget* owner) {
  if (st < 0 || en < st || en >= song.NoteCount()) return false;
  frmNoteProperty dlg(owner);
  dlg.model.OpenProperty(st, en, song);
  dlg.Refresh();
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.model.WriteBackProperty(st, en, song);
  return true;
}

namespace {

// The first existing cached render of a note, by the cache's naming.
std::string FindCacheByPattern(const std::string& folder, int32_t id, const std::string& sample,
                               const std::string& noteName) {
  // The underscores end each part, so id 1 does not match a file of id 12. What follows the note
  // name is left open, and the first match in directory order wins, an order the standard does not
  // specify.
  std::string prefix = std::to_string(id) + "_" + CacheSampleName(sample) + "_" + noteName + "_";
  // With an error code, a folder that cannot be opened gives an empty iteration and so an empty
  // result, where the other constructor would throw.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(folder), ec)) {
    std::string name = e.path().filename().string();
    // The length is tested before compare because size() - 4 would wrap round for a shorter name.
    // The suffix test is case-sensitive, so a name ending in .WAV is passed over.
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0)
      return folder + "\\" + name;
  }
  return {};
}

}  // namespace

// note, leng, word and data are both input and output, and are written back only when the result
// is true. With pitchMode OnlyPitch the property window is never run; its model is still opened,
// since the pitch editor's input is read from it.
bool frmNoteProperty::ShowDialog0(int32_t& note, int32_t& leng, std::string& word, std::string& data, int32_t id,
                                  float tempo, const std::string& projCacheDir, const std::string& otoPath,
                                  int32_t ovr, QWidget* owner, const std::string& pitchMode) {
  frmNoteProperty dlg(owner);
  NotePropertyModel& m = dlg.model;
  m.OpenSingle(note, leng, word, data, id, tempo, otoPath);
  // Has to come after OpenSingle, which sets up the model, and before Refresh, which copies the
  // flag to the button.
  if (pitchMode == "NoPitch") m.pitchButtonEnabled = false;
  dlg.Refresh();
  bool ok = false;
  if (pitchMode == "OnlyPitch") {
    PitchEditorInput in;
    in.pTempo = m.tempo;
    in.Pitches = m.pitchList;
    in.otoFileName = m.samplePath;
    // Empty when no cached render of this note is found.
    in.cacheName = FindCacheByPattern(projCacheDir, id, m.sampleName, m.noteName);
    in.pOffset = m.entryOffset;
    in.pFixed = m.entryConsonant;
    in.pTail = m.entryBlank;
    in.pLength = m.lengthMs;
    // The Offset box wins if it holds text; if it is empty, the value is looked up for the note's
    // pitch and word.
    const std::string& pre = m.Box(PropField::Offset).text;
    if (!pre.empty()) {
      in.Offset2 = ClampTo<int16_t>(RoundHalfEven(Val(pre)));
    } else {
      // Both start at 0, so a lookup that leaves them alone gives an offset of 0. o is only there
      // because the call needs it; p alone is used.
      float p = 0, o = 0;
      GetNoteOtoEntry(NoteNameToNum(m.noteName), m.Box(PropField::Word).text, p, o);
      in.Offset2 = ClampTo<int16_t>(RoundHalfEven(p));
    }
    in.ovr = ovr;
    in.stp = m.stp;
    // The editor is given the model's own pitchList, so an accepted edit goes through the same
    // WriteBackSingle as the property window's result.
    ok = Form2::ShowDialog(in, m.pitchList, owner);
  } else {
    ok = dlg.exec() == QDialog::Accepted;
  }
  if (ok) m.WriteBackSingle(note, leng, word, data);
  return ok;
}

}  // namespace nesk
