// The main window: for now the project's title, its notes in a read-only
// table, and the menu commands that open a project, the options dialog and
// the about box. It runs the start-up and shut-down sequences of the shared
// services and answers the voice-bank code's requests.
#pragma once
#include <QMainWindow>
#include <memory>
#include <string>

#include "forms/QtLocalizableForm.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"
#include "songdata/VoiceBankHost.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;

namespace nesk {

class frmSplash;

class Form1 : public QMainWindow, public MainWindowServices, public VoiceBankHost {
 public:
  Form1();
  ~Form1() override;

  NoteSequence Song;

  // SettingsWindow
  WindowPlacement GetWindowPlacement() const override;
  void PlaceWindow(double left, double top, double width, double height) override;

  // MainWindowServices
  void UpdateTitle() override;
  void ShowSplash() override;
  void UnloadSplash() override;
  void NewProject() override;
  LocalizableForm* LocalizationForm() override { return &form_; }
  void OpenByPath(std::string_view path) override;

  // VoiceBankHost
  void ShowLoadStatus(std::string_view text) override;
  void ShowOtoReport(const std::string& report) override;
  void ShowErrorBox(std::string_view title, std::string_view text) override;

  // Reads a project file into the window (errors go to the caller).
  void OpenProjectFile(const std::string& path);
  // Refills the note table from Song.
  void ShowNotes();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtLocalizableForm form_;
  std::unique_ptr<frmSplash> splash_;
  QMenu* mnFiles;
  QAction* mnOpen;
  QAction* mnQuit;
  QMenu* mnTools;
  QAction* mnOptions;
  QMenu* mnHelp;
  QAction* mnVersion;
  QTableWidget* lstNotes;
  QLabel* lblStatus;
};

}  // namespace nesk
