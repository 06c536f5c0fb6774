// The main window's widgets: the menus, the toolbar with the lyric entry
// line, the piano roll with its keyboard, ruler and buttons, and the status
// bar. Every command widget is bound by its objectName to the model's
// command table; the window shows what the model tells it (MainWindowView)
// and asks the user through QtUiPort. All behaviour lives in the model.
#pragma once
#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/QtLocalizableForm.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/QtUiPort.h"
#include "services/SoundDevices.h"
#include "songdata/Clipboard.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolBar;

namespace nesk {

class RollPanel;
class RollWidgets;

// The devices the window talks to. A member left null is replaced by the
// machine's own (the sound card, or the silent device when there is none;
// the MIDI sequencer's ports, or none).
struct Form1Devices {
  std::unique_ptr<SoundDevice> sound;
  std::unique_ptr<MidiPorts> midi;
};

class Form1 : public QMainWindow, public MainWindowView {
 public:
  explicit Form1(Form1Devices devices = {});
  ~Form1() override;

  MainWindowModel& Model() { return *model_; }
  QtUiPort& Ui() { return *ui_; }

  // MainWindowView
  void Repaint(std::string_view surfaceName) override;
  void SetTitle(const std::string& title) override;
  void SetStatusPanel(int32_t panel, const std::string& text) override;
  void SetCommandEnabled(std::string_view name, bool enabled) override;
  void SetCommandChecked(std::string_view name, bool checked) override;
  void SetCommandCaption(std::string_view name, const std::string& caption) override;
  void SetCommandVisible(std::string_view name, bool visible) override;
  void SetMenuList(std::string_view name, const std::vector<std::string>& captions) override;
  void SetControlText(std::string_view name, const std::string& text) override;
  void SetListIndex(std::string_view name, int32_t index) override;
  void SetScrollRange(std::string_view name, int32_t min, int32_t max) override;
  void SetScrollValue(std::string_view name, int32_t value) override;
  void PlaceRoll(const RollWindowLayout& layout) override;
  void SetRollCursor(RollCursor cursor) override;
  void PopupMenu(const PopupRequest& request) override;
  void ShowLabelEditor(const LabelEditorState& box) override;
  void ShowLyricBox(const LyricBoxState& box) override;
  void SetTimerInterval(std::string_view name, int32_t ms) override;
  void SetFocus(std::string_view name) override;
  std::string FocusedControl() override;
  bool ShiftHeld() override;
  void SendEditKey(std::string_view name, char letter) override;
  void EndProgram() override;
  void EnableWindow(bool enabled) override;
  WindowPlacement Placement() const override;
  void Place(double left, double top, double width, double height) override;
  bool SetIconFile(const std::string& path) override;
  void Localize() override;
  void SetTimerEnabled(std::string_view name, bool enabled) override;
  void LetEventsThrough() override;
  void PostToWindowThread(std::function<void()> call) override;

  // The roll's controls.
  RollWidgets& Roll();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class QtClipboard : public Clipboard {
   public:
    void SetText(const std::string& text) override;
  };

  void BuildMenus();
  void BuildToolBar();
  QAction* Bind(QAction* action);
  void SyncCommandStates();
  void BuildRoll();
  void BuildRuler();
  void BuildViewControls();
  void BuildLyricBox();

  QtLocalizableForm form_;
  QtClipboard clipboard_;
  std::unique_ptr<SoundDevice> sound_;
  std::unique_ptr<MidiPorts> midiPorts_;
  std::unique_ptr<QtUiPort> ui_;
  std::unique_ptr<MainWindowModel> model_;

  std::map<std::string, QAction*, std::less<>> actions_;
  std::map<std::string, std::vector<QAction*>, std::less<>> menuLists_;
  std::map<std::string, QMenu*, std::less<>> listMenus_;
  RollPanel* rollPanel_ = nullptr;
  QLineEdit* Text2 = nullptr;
  QLineEdit* txtTempo = nullptr;
  QLineEdit* txtLabel = nullptr;
  QLineEdit* Text1 = nullptr;  // the lyric box over the roll
  bool rulerFrameHeld_ = false;  // the ruler's popup is open: its frame stays
  std::vector<QLabel*> panels_;
  QLabel* Image1 = nullptr;
  QTimer* tmrPlaying = nullptr;
  QTimer* tmrMidiNote = nullptr;
  QToolBar* toolBar_ = nullptr;
  bool ending_ = false;
};

}  // namespace nesk
