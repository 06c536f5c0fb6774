/*
 * Connects the song editor, the piano roll, MIDI and rendering with one window and its dialogs.
 * Commands enter through Trigger and pointer events through RunGesture; both run under Guard,
 * which turns an exception into a message box. A gesture hands back a GestureEffects record, and
 * ApplyGestureEffects carries it out in a fixed order. Drawing methods first store a new frame and
 * then ask the view to repaint that surface. The model registers itself and its adapters as hosts
 * when built and must withdraw them when destroyed.
 */
#include "mainwindow/MainWindowModel.h"

#include "mainwindow/EditCommands.h"

#include <algorithm>
#include <exception>

#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/ProjectPaths.h"
#include "pianoroll/RollMenuNames.h"
#include "pianoroll/RollScroll.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "render/Audition.h"
#include "render/MidiDevices.h"
#include "render/RenderCache.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PluginCommand.h"

namespace nesk {

namespace {

// MIDI devices when the window has none.
class NoMidiPorts : public MidiPorts {
 public:
  // Stands in so that MidiDevices can be built on a reference without testing for null. Name lists
  // are empty and neither port is ever reported open.
  std::vector<std::string> InputNames() override { return {}; }
  std::vector<std::string> OutputNames() override { return {}; }
  int OpenInput(int, std::function<void()>) override { return 1; }
  bool TakeInput(MidiInputEvent&) override { return false; }
  bool InputOpen() const override { return false; }
  void CloseInput() override {}
  int OpenOutput(int) override { return 1; }
  bool OutputOpen() const override { return false; }
  int SendShort(uint32_t) override { return 1; }
  int SendLong(std::span<const uint8_t>) override { return 1; }
  void CloseOutput() override {}
};

UiIcon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning: return UiIcon::Warning;
    case MessageIcon::Critical: return UiIcon::Critical;
    case MessageIcon::None: break;
  }
  // Reached for None and for a value outside the enumeration.
  return UiIcon::None;
}

InstallAnswer InstallAnswerOf(UiAnswer answer) {
  switch (answer) {
    case UiAnswer::Ok: return InstallAnswer::Ok;
    case UiAnswer::Yes: return InstallAnswer::Yes;
    case UiAnswer::No: return InstallAnswer::No;
    case UiAnswer::Cancel: break;
  }
  // Whatever is not a clear Ok, Yes or No counts as Cancel, so an unexpected answer does not let
  // an installation go ahead.
  return InstallAnswer::Cancel;
}

std::string_view ToggleName(MidiToggle toggle) {
  switch (toggle) {
    case MidiToggle::chkMidiCnn: return kMidiConnectToggle;
    case MidiToggle::chkMidiIn: return kMidiInToggle;
    case MidiToggle::chkMidiMon: return kMidiMonitorToggle;
    case MidiToggle::chkSyncScroll: break;
  }
  return kSyncScrollToggle;
}

}  // namespace

// The small interfaces the song and render code take as separate objects.
class MainWindowModel::Adapters : public ShowRunningWindow,
                                  public VoicePropertyDialog,
                                  public PluginExecuteWindow,
                                  public TrackChooser,
                                  public FolderLockWaiter {
 public:
  // One object serves all five interfaces. The model owns it through adapters_, so the reference
  // stays valid for the adapter's whole life.
  explicit Adapters(MainWindowModel& m) : m_(m) {}
  // A cache deletion waits for another editor's render: the window stays
  // responsive (but takes no commands) and says what it waits for.
  void BeginLockWait(std::string_view folder) override {
    // EndLockWait must follow, since it alone clears the text and enables the window that is
    // disabled here.
    m_.view_.EnableWindow(false);
    m_.view_.SetStatusPanel(
        3, GetMessageText("別のエディタが {1} で合成しています。終わるまで待っています...", NativePath(folder)));
  }
  // Goes straight to the view and not through MainWindowModel::LetEventsThrough, which would also
  // check closeAfterRender_.
  void LetEventsThrough() override { m_.view_.LetEventsThrough(); }
  void EndLockWait() override {
    m_.view_.SetStatusPanel(3, "");
    m_.view_.EnableWindow(true);
  }
  void Show() override { m_.ui_.ShowRunning(); }
  void Unload() override { m_.ui_.UnloadRunning(); }
  void ShowProgress(int32_t done, int32_t total) override { m_.ui_.ShowRunningProgress(done, total); }
  bool ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons) override {
    return m_.ui_.ShowVoiceProperty(Folder, Name, ShowButtons);
  }
  std::string go(const std::string& pName, const std::string& pDatas) override {
    // RunPlugin is handed over as a callback, so the plugin window decides when it runs; pName and
    // pDatas are captured by reference and must outlive that call.
    return m_.ui_.RunPluginWindow(pName, pDatas, [&] { return RunPlugin(pName, pDatas, m_); });
  }
  int16_t ShowDialog(const std::vector<std::string>& trks) override { return m_.ui_.ChooseTrack(trks); }

 private:
  MainWindowModel& m_;
};

MainWindowModel::MainWindowModel(MainWindowView& view, UiPort& ui, Clipboard& clipboard, MidiPorts* midiPorts)
    : view_(view), ui_(ui), editor_(*this, clipboard) {
  if (!midiPorts) {
    // ownPorts_ keeps the substitute alive, because MidiDevices receives the ports by reference
    // only.
    ownPorts_ = std::make_unique<NoMidiPorts>();
    midiPorts = ownPorts_.get();
  }
  midi_ = std::make_unique<MidiDevices>(*midiPorts, *this);
  adapters_ = std::make_unique<Adapters>(*this);
  // The adapters have to exist before their address is handed out. The destructor takes it back
  // before they go.
  SetFolderLockWaiter(adapters_.get());
  commands_.AttachView(&view_);
  RegisterCommands();
  SetVoiceBankHost(this);
  SetMidiFileHost(this);
  project_.DefaultLength = viewState_.DefaultLength;
  // Comes after RegisterCommands, because SetUndoMenu and SetRedoMenu work on commands that must
  // already be in the table.
  editor_.ClearUndoSteps();
}

MainWindowModel::~MainWindowModel() {
  // Withdrawn first, while adapters_ still points to a living object.
  RemoveFolderLockWaiter(adapters_.get());
  // MidiDevices refers to this model and to the ports, so it is destroyed while both still exist.
  midi_.reset();
  // Another model may have registered itself since; its entry must not be cleared.
  if (GetVoiceBankHost() == this) SetVoiceBankHost(nullptr);
  if (GetMidiFileHost() == this) SetMidiFileHost(nullptr);
}

void MainWindowModel::RegisterCommands() { RegisterMainWindowCommands(*this, commands_); }

bool MainWindowModel::Trigger(std::string_view name, int32_t index) {
  // False means that the command is unknown or disabled and nothing ran. Once the handler has
  // started the answer is true, even if Guard had to report an error.
  if (!commands_.Has(name) || !commands_.Enabled(name)) return false;
  Guard([&] { commands_.Trigger(name, index); });
  return true;
}

// Returns true when the handler finished and false after an error was shown. With DebugMode on,
// the exception is thrown on to the caller instead. What the handler changed before it failed is
// not rolled back here.
bool MainWindowModel::Guard(const std::function<void()>& handler, std::string_view titleSuffix) {
  std::string description;
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    if (EditorSettings().DebugMode) throw;
    description = e.what();
  } catch (...) {
    if (EditorSettings().DebugMode) throw;
    description = "unknown error";
  }
  // Shown after the catch blocks, so the exception is already finished with while the box is open.
  ui_.MessageBox(description, GetMessageText("予期せぬエラー") + std::string(titleSuffix), UiButtons::Ok,
                 UiIcon::Critical);
  return false;
}

PluginExecuteWindow& MainWindowModel::PluginWindow() { return *adapters_; }
TrackChooser& MainWindowModel::Tracks() { return *adapters_; }
ShowRunningWindow& MainWindowModel::RunningWindow() { return *adapters_; }
VoicePropertyDialog& MainWindowModel::VoiceProperty() { return *adapters_; }

// ---------------------------------------------------------------------------
// Settings window

WindowPlacement MainWindowModel::GetWindowPlacement() const { return view_.Placement(); }
void MainWindowModel::PlaceWindow(double left, double top, double width, double height) {
  view_.Place(left, top, width, height);
}

// ---------------------------------------------------------------------------
// Voice-bank host

void MainWindowModel::ShowLoadStatus(std::string_view text) { view_.SetStatusPanel(3, std::string(text)); }
void MainWindowModel::ShowOtoReport(const std::string& report) { ui_.ShowOtoReport(report); }
void MainWindowModel::ShowErrorBox(std::string_view title, std::string_view text) {
  // The host passes the title first, but MessageBox takes the text first.
  ui_.MessageBox(std::string(text), std::string(title), UiButtons::Ok, UiIcon::Critical);
}

// ---------------------------------------------------------------------------
// Song editor host

ProjectSettings MainWindowModel::RecoveryProject() const {
  ProjectSettings s = ProjectFileSettings(project_);
  // Mode2 comes from the editor's settings and not from project_, so recovery data holds the state
  // in use now.
  s.Mode2 = EditorSettings().Mode2;
  return s;
}

// The namespace prefix is needed: inside the class a bare TempDir() would call this method again
// without end. The same holds for the other calls here to free functions that share a method's
// name.
std::string MainWindowModel::TempDir() const { return nesk::TempDir(); }

void MainWindowModel::DrawRollGrid() {
  gridFrame_ = roll_.DrawRollGrid(EditorSettings());
  view_.Repaint(surface::kRollGrid);
}

void MainWindowModel::RedrawNotes() {
  // The roll gets the song together with the play position, so the frame can show notes and
  // playback in one pass. DrawRollGrid is not part of this; call RedrawRoll when the grid changes
  // too.
  notesFrame_ = roll_.RedrawNotes(RollSong{song_, project_.Tempo, play_.PlayPosMs, play_.PlayStartNote,
                                           EditorSettings().Mode2, commands_.Checked(kTraceToggle)},
                                  EditorSettings(), *rulerMeasure_);
  // Redrawing may move the note that the view follows, so the value is copied back and the
  // playback state stays in step with the roll.
  play_.PlayFollowNote = roll_.View.PlayFollowNote;
  view_.SetStatusPanel(2, notesFrame_.selectionStatus);
  view_.Repaint(surface::kRollNotes);
}

void MainWindowModel::SetTextMeasures(const canvas::TextMeasure* keyboard, const canvas::TextMeasure* ruler) {
  // Null selects the fixed measure, which keeps both pointers usable; RedrawNotes and ShowKeyLabel
  // dereference them without a test. The measures are not owned and must outlive their use here.
  keyboardMeasure_ = keyboard ? keyboard : &fixedMeasure_;
  rulerMeasure_ = ruler ? ruler : &fixedMeasure_;
}

void MainWindowModel::ResizeRoll(double widthTwips, double heightTwips) {
  Guard([&] {
    // The new layout is worked out from the previous one, then given to the roll and the view
    // before redrawing, so the new frames are drawn for the new size.
    rollLayout_ = ResizeRollWindow(rollLayout_, widthTwips, heightTwips, 0);
    roll_.ApplyWindowLayout(rollLayout_);
    view_.PlaceRoll(rollLayout_);
    RedrawRoll();
  });
}

// Moving a scroll bar shows the new part of the song.
void MainWindowModel::HScrollChanged(int32_t value) {
  Guard([&] {
    // The view's value changes first, because the redraw reads the scroll position from it.
    roll_.View.HScroll1.SetValue(value);
    RedrawRoll();
  });
}

void MainWindowModel::VScrollChanged(int32_t value) {
  Guard([&] {
    roll_.View.VScroll1.SetValue(value);
    RedrawRoll();
  });
}

GestureSettings MainWindowModel::CurrentGestureSettings() const {
  const EditorSettingsData& s = EditorSettings();
  // A fresh copy is made for each pointer event, so a changed tempo, length or quantize value
  // takes effect with the next event, even during a drag.
  GestureSettings g;
  g.tempo = project_.Tempo;
  g.defaultLength = viewState_.DefaultLength;
  g.quantize = viewState_.Quantize;
  g.multiMove = s.MultiMove;
  g.midiSendNote = s.MidiSendNote;
  g.mode2 = s.Mode2;
  return g;
}

// Carries out what a gesture asks of the window, in the order the roll's
// handlers do it: song side effects, the redraw, then what is painted over it.
void MainWindowModel::ApplyGestureEffects(GestureEffects& fx) {
  for (int32_t i : fx.deleteCache) DeleteNoteCache(i);
  // The old preview note ends before a new one starts.
  if (fx.previewOff) midi_->PreviewNoteOff();
  if (fx.previewNote >= 0 && midi_->PreviewNoteOn(fx.previewNote) && fx.previewTimerMs >= 0) {
    // Switching the timer off, setting the interval and switching it on again makes the new note
    // get its full time instead of the rest of the previous one. A negative previewTimerMs leaves
    // the timer alone.
    view_.SetTimerEnabled(kMidiNoteTimer, false);
    view_.SetTimerInterval(kMidiNoteTimer, fx.previewTimerMs);
    view_.SetTimerEnabled(kMidiNoteTimer, true);
  }
  if (fx.scrolled) view_.SetScrollValue(kRollHScroll, roll_.View.HScroll1.Value);
  // RedrawRoll already includes the notes, so the smaller redraw is only needed without it.
  if (fx.redraw) {
    RedrawRoll();
  } else if (fx.redrawNotes) {
    RedrawNotes();
  }
  if (!fx.paint.empty()) {
    // The paint list is moved out of fx, so fx.paint must not be used after this.
    rollPaint_ = std::move(fx.paint);
    view_.Repaint(surface::kRollPaint);
  }
  // Has to follow the redraw, because RedrawNotes writes the selection status into the same panel
  // and would overwrite this text.
  if (fx.status2) view_.SetStatusPanel(2, *fx.status2);
  if (fx.tempoBox) view_.SetControlText(kTempoBox, *fx.tempoBox);
  // A tempo other than zero also rewrites the tempo box, so it wins over tempoBox when a gesture
  // sets both.
  if (fx.tempoStatus) ShowTempoStatus(*fx.tempoStatus);
  if (fx.feedback) ShowKeyLabel();
  if (fx.cursor) view_.SetRollCursor(*fx.cursor);
  // Playing and menus come last, when the roll already shows the result of the gesture.
  if (fx.playSelection) RunRender([&] { nesk::PlaySelection(*this, fx.playSelection->first, fx.playSelection->second); });
  if (fx.popup) {
    // This request names no ready menu: the alias menu is opened for the note kept in PopupNote.
    if (fx.popup->menu == kSampleMenuRequest) {
      ShowAliasMenu(*this, gestures_.State().PopupNote);
    } else {
      view_.PopupMenu(*fx.popup);
    }
  }
}

// A failing gesture is abandoned: its feedback goes and the song stays.
void MainWindowModel::RunGesture(const std::function<GestureEffects()>& event) {
  const bool done = Guard([&] {
    GestureEffects fx = event();
    ApplyGestureEffects(fx);
  });
  // Aborting yields effects of its own, such as a redraw, and they must be applied too or traces
  // of the drag would stay on the screen.
  if (!done) {
    GestureEffects fx = gestures_.Abort();
    ApplyGestureEffects(fx);
  }
}

// A press while the lyric box is open first commits the lyric the way the
// box itself does (one history step, the project marked modified).
void MainWindowModel::RollPress(const canvas::PointerEvent& e) {
  if (entry_.lyricBox.visible) LyricBoxFocusLost(*this);
  RunGesture([&] { return gestures_.Press(e, CurrentGestureSettings()); });
}
void MainWindowModel::RollMove(const canvas::PointerEvent& e) {
  RunGesture([&] { return gestures_.Move(e, CurrentGestureSettings()); });
}
void MainWindowModel::RollRelease(const canvas::PointerEvent& e) {
  RunGesture([&] { return gestures_.Release(e, CurrentGestureSettings()); });
}
void MainWindowModel::RollAbort() {
  // Without a drag there is nothing to give up, so no redraw is triggered.
  if (!gestures_.Dragging()) return;
  RunGesture([&] { return gestures_.Abort(); });
}

void MainWindowModel::ShowKeyLabel() {
  roll_.ShowKeyLabel(*keyboardMeasure_);
  view_.Repaint(surface::kRollFeedback);
}

void MainWindowModel::PreviewNoteOn(int32_t note) { midi_->PreviewNoteOn(note); }
void MainWindowModel::PreviewNoteOff() { midi_->PreviewNoteOff(); }

void MainWindowModel::ResizeNoteLayout(int32_t count) {
  // Only shortens the marks: with 10 of them a count of 7 keeps 7, while a count of 12 changes
  // nothing. SetSampleMissingMark extends the list when it needs to.
  if (count >= 0 && static_cast<size_t>(count) < sampleMissing_.size()) sampleMissing_.resize(count);
}

void MainWindowModel::SetNoteLyric(int32_t& index, const std::string& lyric) {
  // An index outside the song is ignored, and the project is not marked modified.
  if (index < 0 || index >= song_.NoteCount()) return;
  const EditorSettingsData& s = EditorSettings();
  // copy decides whether the voice bank's values for the new lyric replace the note's own
  // pre-utterance and overlap. The lyric itself is set in any case.
  bool copy = !s.NoCopyVoiceParam;
  // An empty lyric counts as beginning with a vowel.
  if (copy && s.ExcludeVowelOnSetParam) {
    if (lyric.empty()) copy = false;
    // With ExcludeVowelOnSetParam a lyric starting with one of these keeps the note's present
    // values, so "あ" copies nothing while "か" does.
    for (std::string_view vowel : {"あ", "い", "う", "え", "お", "を", "ん"}) {
      if (lyric.starts_with(vowel)) copy = false;
    }
  }
  if (copy) {
    float pre = 0, ovl = 0;
    const std::vector<std::string> entry = GetLyricOtoEntry(song_.Notes[index], lyric, pre, ovl);
    // Without an entry for this pitch and lyric, pre and ovl hold nothing useful, so the note
    // keeps what it has.
    if (!entry.empty() && !entry[0].empty()) SetPreOverlap(song_.Datas[index], pre, ovl);
  }
  song_.Words[index] = lyric;
  editor_.SetModified(true);
}

// The lyric entry line holds no TAB or line break (a TAB becomes a blank, a
// line break goes): its lyrics and its own history lines are records of one
// line, and the box shows the line as it is kept.
void MainWindowModel::SetEntryLineText(const std::string& text) {
  entryLine_ = LineSafeText(text);
  view_.SetControlText(kEntryLine, entryLine_);
}

void MainWindowModel::EntryLineEdited(const std::string& text) {
  entryLine_ = LineSafeText(text);
  // The box is rewritten only if the text had to be changed; ordinary typing leaves it untouched.
  if (entryLine_ != text) view_.SetControlText(kEntryLine, entryLine_);
}

void MainWindowModel::TransposeRange(int16_t delta, bool noHistory) {
  TransposeNotes(*this, editor_, delta, noHistory);
}

void MainWindowModel::DeleteNoteCache(int32_t index) {
  // Uses the same folder choice as rendering does for a project without a cache folder of its own,
  // with the temporary folder as the second argument.
  nesk::DeleteNoteCache(CacheFolderOf(project_.CacheDir, nesk::TempDir()), index);
}

void MainWindowModel::SetUndoMenu(const std::string& caption, bool enabled) {
  commands_.SetCaption(kUndoCommand, caption);
  commands_.SetEnabled(kUndoCommand, enabled);
}

void MainWindowModel::SetRedoMenu(const std::string& caption, bool enabled) {
  commands_.SetCaption(kRedoCommand, caption);
  commands_.SetEnabled(kRedoCommand, enabled);
}

void MainWindowModel::UpdateTitle() {
  // The flag is fetched from the editor first, since the mark below and later readers of project_
  // depend on it.
  project_.ProjectModified = editor_.ProjectModified();
  const std::string& transform = EditorSettings().TransformTitle;
  const std::string product = transform.empty() ? "ＮＥＳＫ" : transform;
  const std::string mark = project_.ProjectModified ? " (*)" : "";
  std::string title;
  if (!project_.ProjectPath.empty()) {
    // The file name after the last folder separator ("\\", or "/" of a path
    // as the file system gave it).
    const std::string file = FileNamePart(project_.ProjectPath);
    // A modified project named Song in a.nks gives "Song (a.nks) - ＮＥＳＫ (*)"; without a path the
    // part in parentheses is left out. TransformTitle, when set, takes the product's place.
    title = project_.ProjectName + " (" + file + ") - " + product + mark;
  } else {
    title = project_.ProjectName + " - " + product + mark;
  }
  view_.SetTitle(title);
}

bool MainWindowModel::SendEditKeyToTextBox(char letter) {
  const std::string focused = view_.FocusedControl();
  // False tells the caller that none of the three text boxes has the focus, so the key was not
  // used here.
  if (focused != kEntryLine && focused != kLyricBox && focused != kTempoBox) return false;
  view_.SendEditKey(focused, letter);
  return true;
}

void MainWindowModel::ShowMessage(const std::string& text, const std::string& title) { ui_.MessageBox(text, title); }

void MainWindowModel::ShowNoteListDialog() {
  FromListArgs args;
  args.OtoPath = project_.VoiceDir;
  // Goes through InsertTonePub of this class, so every note inserted from the list is redrawn
  // right away.
  args.Insert = [this](std::string& word, int32_t note, int32_t leng, bool rep) { InsertTonePub(word, note, leng, rep); };
  ui_.ShowFromList(args);
}

// ---------------------------------------------------------------------------
// MIDI host

int32_t MainWindowModel::NoteLength(int32_t index) {
  // An index outside the song has length 0 instead of being an error.
  return index >= 0 && index < static_cast<int32_t>(song_.Lengs.size()) ? song_.Lengs[index] : 0;
}

float MainWindowModel::GetTempo(int32_t index) { return nesk::GetTempo(song_, project_.Tempo, index); }

bool MainWindowModel::GetNoteTempo(int32_t index, float& tempo) {
  // The bound is the size of Datas, the array that is read. False here leaves tempo untouched.
  if (index < 0 || index >= static_cast<int32_t>(song_.Datas.size())) return false;
  return nesk::GetNoteTempo(song_.Datas[index], tempo);
}

void MainWindowModel::InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) {
  editor_.InsertTonePub(word, note, leng, rep);
  RedrawNotes();
}

void MainWindowModel::SetSelection(int32_t start, int32_t end) {
  song_.SelStart = start;
  song_.SelEnd = end;
  RedrawNotes();
}

bool MainWindowModel::NoteToInSideWindow(int32_t index) {
  const bool moved = nesk::NoteToInSideWindow(roll_.View, song_, index);
  // The scroll bar is set only if the view really moved, and the return value tells the caller
  // whether it did.
  if (moved) view_.SetScrollValue(kRollHScroll, roll_.View.HScroll1.Value);
  return moved;
}

void MainWindowModel::SpeakScale(int32_t note) { nesk::SpeakScale(project_.VoiceDir, note); }

void MainWindowModel::ShowWarning(const std::string& text) {
  ui_.MessageBox(text, "NESK", UiButtons::Ok, UiIcon::Warning);
}

bool MainWindowModel::ToggleChecked(MidiToggle toggle) { return commands_.Checked(ToggleName(toggle)); }
void MainWindowModel::SetToggleChecked(MidiToggle toggle, bool checked) {
  commands_.SetChecked(ToggleName(toggle), checked);
}
void MainWindowModel::SetToggleEnabled(MidiToggle toggle, bool enabled) {
  commands_.SetEnabled(ToggleName(toggle), enabled);
}
void MainWindowModel::StopMidiNoteTimer() { view_.SetTimerEnabled(kMidiNoteTimer, false); }

void MainWindowModel::PostMidiInput() {
  // The work is posted so that it runs on the window's thread, where the song and the roll may be
  // changed. Guard sits inside the posted function because an exception there would no longer
  // reach the code that called PostMidiInput.
  view_.PostToWindowThread([this] { Guard([this] { midi_->MidiWindowProc(); }); });
}

void MainWindowModel::ShowMessage(std::string_view text) { ui_.MessageBox(std::string(text), "NESK"); }

// ---------------------------------------------------------------------------
// Render, batch and audition hosts

void MainWindowModel::StartProgress(int32_t min, int32_t max, int32_t slide_ms, bool show) {
  // Kept here as well, so that ProgressShown can answer without asking the dialogs.
  // SetProgressShown and EndProgress have to update both.
  progressShown_ = show;
  ui_.StartProgress(min, max, slide_ms, show);
}
void MainWindowModel::UpdateProgress(std::string_view text, int32_t value) { ui_.UpdateProgress(text, value); }
void MainWindowModel::EndProgress() {
  progressShown_ = false;
  ui_.EndProgress();
  // Enables the window again whether or not it was disabled, so a render that called
  // EnableMainWindow(false) gets it back when the progress ends.
  view_.EnableWindow(true);
}
bool MainWindowModel::ProgressShown() { return progressShown_; }
void MainWindowModel::SetProgressShown(bool shown) {
  progressShown_ = shown;
  ui_.SetProgressShown(shown);
}
void MainWindowModel::ShowProgressPanel() { ui_.ShowProgressPanel(); }
void MainWindowModel::SetProgressMax(int32_t max) { ui_.SetProgressMax(max); }
void MainWindowModel::SetProgressValue(int32_t value) { ui_.SetProgressValue(value); }
void MainWindowModel::SetProgressLabel(std::string_view text) { ui_.SetProgressLabel(text); }
void MainWindowModel::EnableMainWindow(bool enabled) { view_.EnableWindow(enabled); }
void MainWindowModel::LetEventsThrough() {
  view_.LetEventsThrough();
  // A render that cleared the stop when its wait began still sees the close
  // that came before.
  if (closeAfterRender_) StopRunningRender();
}
bool MainWindowModel::AutoPitchMode2Checked() { return EditorSettings().Mode2; }

void MainWindowModel::RedrawRoll() {
  // The grid is drawn before the notes that lie on it.
  DrawRollGrid();
  RedrawNotes();
}

void MainWindowModel::SetSampleMissingMark(int32_t index, int16_t mark) {
  if (index < 0) return;
  // Extends the list up to the index and fills the gap with 0: index 4 in a list of 2 makes 5
  // entries, with 2 and 3 unmarked.
  if (static_cast<size_t>(index) >= sampleMissing_.size()) sampleMissing_.resize(static_cast<size_t>(index) + 1, 0);
  sampleMissing_[static_cast<size_t>(index)] = mark;
}

bool MainWindowModel::ConfirmProjectTools(const std::vector<RenderToolPath>& tools) {
  return ui_.ConfirmProjectTools(tools);
}

void MainWindowModel::SetRenderCommandsEnabled(bool enabled) {
  // Covers the menu items and the toolbar button that start a render. Pause and stop are left
  // alone, so they stay usable while one runs.
  commands_.SetEnabled(kGenerateCommand, enabled);
  commands_.SetEnabled(kPlayCommand, enabled);
  commands_.SetEnabled(kPlaySelectionButton, enabled);
}

void MainWindowModel::FocusMainWindow() { view_.SetFocus(""); }

void MainWindowModel::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  ui_.MessageBox(std::string(text), title.empty() ? std::string("NESK") : std::string(title), UiButtons::Ok,
                 IconOf(icon));
}

DialogOutcome MainWindowModel::ShowSaveDialog(SaveFileDialog& dialog, std::string& error) {
  SaveRequest request;
  request.Title = dialog.Title;
  request.Filter = dialog.Filter;
  request.FilterIndex = dialog.FilterIndex;
  request.FileName = dialog.FileName;
  // Bit 2 of Flags asks before overwriting and bit value 2048 demands an existing folder; other
  // bits are not passed on.
  request.PromptOverwrite = (dialog.Flags & 2) != 0;
  request.PathMustExist = (dialog.Flags & 2048) != 0;
  try {
    std::optional<std::string> chosen = ui_.SaveFileDialog(request);
    if (!chosen) return DialogOutcome::Cancelled;
    // FileName changes only when a file was chosen, so after Cancelled or Failed the caller still
    // has its proposal.
    dialog.FileName = *chosen;
    return DialogOutcome::Ok;
  } catch (const std::exception& e) {
    // error is filled only for Failed. The exception stops here, and showing the text is left to
    // the caller.
    error = e.what();
    return DialogOutcome::Failed;
  }
}

void MainWindowModel::ScrollToNote(int32_t note, int16_t margin) {
  nesk::ScrollToNote(roll_.View, song_, note, margin);
  view_.SetScrollValue(kRollHScroll, roll_.View.HScroll1.Value);
}

void MainWindowModel::HidePlayLine() {
  // A line that is already hidden needs no repaint.
  if (!roll_.Feedback.Line3.visible) return;
  roll_.Feedback.Line3.visible = false;
  view_.Repaint(surface::kRollFeedback);
}

void MainWindowModel::OnPlayTimer() { tmrPlayingTimer(*this); }
void MainWindowModel::OnMidiNoteTimer() {
  // A timer event has no caller that could deal with an exception, so it is reported here.
  Guard([this] { midi_->OnMidiNoteTimer(); });
}

// ---------------------------------------------------------------------------
// Installer host

void MainWindowModel::ShowWarningBox(const std::string& text) {
  ui_.MessageBox(text, "NESK", UiButtons::Ok, UiIcon::Warning);
}
void MainWindowModel::ShowMessageBox(const std::string& text) { ui_.MessageBox(text, "NESK"); }
InstallAnswer MainWindowModel::AskOkCancel(const std::string& text) {
  return InstallAnswerOf(ui_.MessageBox(text, "NESK", UiButtons::OkCancel, UiIcon::Information));
}
InstallAnswer MainWindowModel::AskYesNoCancel(const std::string& text, const std::string& title) {
  return InstallAnswerOf(ui_.MessageBox(text, title, UiButtons::YesNoCancel, UiIcon::Warning));
}
void MainWindowModel::StartProgress(int32_t min, int32_t max, int32_t slideMs) {
  // The installer's form of the call has no show argument; its progress is always shown.
  StartProgress(min, max, slideMs, true);
}
void MainWindowModel::UpdateProgress(const std::string& text, int32_t value) {
  ui_.UpdateProgress(text, value);
}
// Panel 3 is shared with ShowLoadStatus and the folder lock messages, so the latest text replaces
// the others.
void MainWindowModel::SetStatusText(const std::string& text) { view_.SetStatusPanel(3, text); }

void MainWindowModel::ShowTempoStatus(float tempo) {
  // Zero means that no tempo is given: the tempo box stays as it is and the panel shows the
  // project's tempo instead.
  if (tempo != 0) {
    view_.SetControlText(kTempoBox, FormatNumber(tempo, "0.00"));
  } else {
    tempo = project_.Tempo;
  }
  // The second test prevents a division by zero when the project's tempo is 0 too. A tempo of 120
  // shows "0.500000 sec", the length of one beat.
  if (tempo != 0) view_.SetStatusPanel(1, FormatNumber(60.0 / tempo, "0.000000") + " sec");
}

}  // namespace nesk
