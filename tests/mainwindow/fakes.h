// Headless stand-ins for the main window's widgets (FakeView) and for the
// user (FakeUi), and a rig that wires them to a MainWindowModel. Other tests
// of the editor reuse them: include "fakes.h" from tests/mainwindow.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/MainWindowModel.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/UiPort.h"
#include "songdata/Clipboard.h"

namespace nesk::test {

// Records what the model shows.
class FakeView : public MainWindowView {
 public:
  std::string title;
  std::map<int32_t, std::string> panels;
  std::map<std::string, int, std::less<>> repaints;
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, std::vector<std::string>, std::less<>> menuLists;
  std::map<std::string, int32_t, std::less<>> listIndexes, scrollValues;
  std::string focused, lastFocus;
  std::vector<std::string> keysSent;
  bool enabled = true, ended = false, localized = false;
  std::string icon;
  int32_t fore = -1, back = -1;
  int eventsLetThrough = 0;
  std::vector<PopupRequest> popups;
  std::vector<LabelEditorState> labelEditors;

  void Repaint(std::string_view s) override { ++repaints[std::string(s)]; }
  void SetTitle(const std::string& t) override { title = t; }
  void SetStatusPanel(int32_t p, const std::string& t) override { panels[p] = t; }
  void SetMenuList(std::string_view n, const std::vector<std::string>& c) override { menuLists[std::string(n)] = c; }
  void SetControlText(std::string_view n, const std::string& t) override { texts[std::string(n)] = t; }
  void SetListIndex(std::string_view n, int32_t i) override { listIndexes[std::string(n)] = i; }
  void SetScrollValue(std::string_view n, int32_t v) override { scrollValues[std::string(n)] = v; }
  void SetFocus(std::string_view n) override { lastFocus = std::string(n); }
  std::string FocusedControl() override { return focused; }
  void SendEditKey(std::string_view n, char letter) override { keysSent.push_back(std::string(n) + "+" + letter); }
  void EndProgram() override { ended = true; }
  void EnableWindow(bool e) override { enabled = e; }
  bool SetIconFile(const std::string& path) override {
    icon = path;
    return true;
  }
  void Localize() override { localized = true; }
  void SetRollColours(int32_t f, int32_t b) override {
    fore = f;
    back = b;
  }
  // Runs while events are let through (a click the user makes meanwhile).
  std::function<void()> onLetEventsThrough;
  void LetEventsThrough() override {
    ++eventsLetThrough;
    if (onLetEventsThrough) onLetEventsThrough();
  }
  bool shift = false;
  bool ShiftHeld() override { return shift; }
  void PopupMenu(const PopupRequest& r) override { popups.push_back(r); }
  std::map<std::string, bool, std::less<>> visible;
  void SetCommandVisible(std::string_view n, bool v) override { visible[std::string(n)] = v; }
  void ShowLabelEditor(const LabelEditorState& box) override { labelEditors.push_back(box); }
  std::vector<LyricBoxState> lyricBoxes;
  void ShowLyricBox(const LyricBoxState& box) override { lyricBoxes.push_back(box); }
};

struct ShownMessage {
  std::string text, title;
  UiButtons buttons;
  UiIcon icon;
};

// Answers the model's questions from scripts and records what it showed.
// Unscripted boxes answer OK (or Cancel when OK is not offered), dialogs
// Cancel.
class FakeUi : public UiPort {
 public:
  std::vector<ShownMessage> messages;
  std::deque<UiAnswer> answers;
  std::deque<std::optional<std::string>> openAnswers, saveAnswers;
  std::vector<OpenRequest> openRequests;
  std::vector<SaveRequest> saveRequests;
  std::vector<std::string> shellOpened, otoReports;
  int splashShown = 0, splashUnloaded = 0, abouts = 0, options = 0;
  // Form3: called with the arguments; return -1 for OK, 0 for Cancel.
  std::function<int32_t(ProjectSettingsArgs&)> projectSettings;
  std::vector<ProjectSettingsArgs> projectSettingsShown;
  bool voicesetManagerLoaded = false;
  int voicesetManagerUnloads = 0;
  // The input box: each answer in turn (nothing = Cancel); the texts and
  // captions it was opened with.
  std::deque<std::optional<std::string>> inputAnswers;
  std::vector<std::string> inputShown, inputCaptions;
  // The track chooser's answers (-1 = Cancel once they run out) and the lists shown.
  std::deque<int16_t> trackAnswers;
  std::vector<std::vector<std::string>> tracksShown;
  // The multi-line text dialog: edits the text in place when set.
  std::function<void(std::string&)> editBox;

  // Runs while a message is up, as the events a real message box lets through.
  std::function<void()> whileMessageShown;

  UiAnswer MessageBox(const std::string& text, const std::string& title, UiButtons buttons, UiIcon icon) override {
    messages.push_back({text, title, buttons, icon});
    if (whileMessageShown) whileMessageShown();
    if (!answers.empty()) {
      UiAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == UiButtons::Ok || buttons == UiButtons::OkCancel ? UiAnswer::Ok : UiAnswer::Cancel;
  }
  std::optional<std::string> OpenFileDialog(const OpenRequest& r) override {
    openRequests.push_back(r);
    if (openAnswers.empty()) return std::nullopt;
    auto a = openAnswers.front();
    openAnswers.pop_front();
    return a;
  }
  std::optional<std::string> SaveFileDialog(const SaveRequest& r) override {
    saveRequests.push_back(r);
    if (saveAnswers.empty()) return std::nullopt;
    auto a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
  }
  void OpenWithShell(const std::string& path) override { shellOpened.push_back(path); }
  bool InputBox(std::string& value, const std::string& caption) override {
    inputShown.push_back(value);
    inputCaptions.push_back(caption);
    if (inputAnswers.empty()) return false;
    std::optional<std::string> a = inputAnswers.front();
    inputAnswers.pop_front();
    if (!a) return false;
    value = *a;
    return true;
  }
  int16_t ChooseTrack(const std::vector<std::string>& tracks) override {
    tracksShown.push_back(tracks);
    if (trackAnswers.empty()) return -1;
    const int16_t a = trackAnswers.front();
    trackAnswers.pop_front();
    return a;
  }
  void ShowEditBox(std::string& text) override {
    if (editBox) editBox(text);
  }
  // The envelope dialog: edits the arguments and answers (unset = Cancel).
  // The mode-2 dialog: called with the song and the arguments (unset: Cancel).
  std::function<bool(NoteSequence&, Mode2DialogArgs&)> mode2Dialog;
  bool ShowMode2Dialog(NoteSequence& song, Mode2DialogArgs& args) override {
    return mode2Dialog ? mode2Dialog(song, args) : false;
  }
  std::function<bool(EnvelopeDialogArgs&)> envelopeDialog;
  bool ShowEnvelopeDialog(EnvelopeDialogArgs& args) override {
    return envelopeDialog ? envelopeDialog(args) : false;
  }
  void ShowSplash() override { ++splashShown; }
  void UnloadSplash() override { ++splashUnloaded; }
  void ShowAbout() override { ++abouts; }
  bool ShowOptions(int16_t) override {
    ++options;
    return false;
  }
  void ShowOtoReport(const std::string& report) override { otoReports.push_back(report); }
  bool ConfirmProjectTools(const std::vector<RenderToolPath>&) override { return true; }
  int32_t ShowProjectSettings(ProjectSettingsArgs& args) override {
    projectSettingsShown.push_back(args);
    return projectSettings ? projectSettings(args) : 0;
  }
  bool VoicesetManagerLoaded() override { return voicesetManagerLoaded; }
  void UnloadVoicesetManager() override {
    ++voicesetManagerUnloads;
    voicesetManagerLoaded = false;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const ShownMessage& m : messages) t.push_back(m.text);
    return t;
  }
};

class FakeClipboard : public Clipboard {
 public:
  std::string text;
  void SetText(const std::string& t) override { text = t; }
};

// A model wired to the fakes.
struct ModelRig {
  FakeView view;
  FakeUi ui;
  FakeClipboard clipboard;
  std::unique_ptr<MainWindowModel> model;
  explicit ModelRig(MidiPorts* ports = nullptr)
      : model(std::make_unique<MainWindowModel>(view, ui, clipboard, ports)) {}
  MainWindowModel& operator*() { return *model; }
  MainWindowModel* operator->() { return model.get(); }
};

}  // namespace nesk::test
