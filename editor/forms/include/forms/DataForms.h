// The windows the song and voice-bank code reaches through its interfaces:
// the track chooser, the plug-in running window, the voice-bank report and
// the confirmation of a project's own tool paths.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "songdata/SelectTrack.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace nesk {

// The track dialog of the MIDI and VSQ imports.
class frmSelectTrack : public QDialog, public TrackChooser {
 public:
  explicit frmSelectTrack(QWidget* owner);
  // The chosen track (list position + 1), 0 for OK with nothing selected,
  // -1 after Cancel or the close box.
  int16_t ShowDialog(const std::vector<std::string>& trks) override;

 private:
  SelectTrackState state_;
  QListWidget* List1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QLabel* Label1;
};

// Runs one plug-in (the plug-in list's RunPlugin): the changed exchange text,
// or "" when nothing changed or the run was abandoned.
class PluginRunner {
 public:
  virtual ~PluginRunner() = default;
  virtual std::string RunPlugin(const std::string& pName, const std::string& pDatas) = 0;
};

// The modal window shown while a plug-in runs. Closing it before the plug-in
// ends asks first; "No" abandons the plug-in (AbortRequested).
class frmPluginExecute : public QDialog {
 public:
  frmPluginExecute(QWidget* owner, PluginRunner& runner);
  // Stores both texts, clears AbortRequested, shows the window modally and
  // runs the plug-in from its first timer tick; returns the run's result.
  std::string go(const std::string& pName, const std::string& pDatas);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Tick();

  PluginRunner& runner_;
  std::string pName_;
  std::string pDatas_;
  std::string result_;
  bool closingAllowed_ = false;
  QLabel* Label1;
  QTimer* Timer1;
};

// The entry check report of a voice bank; its "show no more" box sets
// NoOtoReport whenever the window closes.
class frmOtoReport : public QDialog {
 public:
  explicit frmOtoReport(QWidget* owner);
  static void ShowDialog(const std::string& pText, QWidget* owner);
  void SetText(const std::string& pText);
  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* Text1;
  QCheckBox* chkNoThankYou;
  QPushButton* OKButton;
};

// One tool path a project names that differs from the configured one.
struct ToolPathChange {
  std::string label;       // "Tool1" or "Tool2"
  std::string projectPath;
  std::string configuredPath;
};
// The project's tool paths that differ from the settings Tool1Path and
// Tool2Path (an empty project path never differs: the configured tool runs).
std::vector<ToolPathChange> ProjectToolChanges(const std::string& tool1, const std::string& tool2);

// Asks before a project's own tool programs are run.
class frmConfirmTools : public QDialog {
 public:
  explicit frmConfirmTools(QWidget* owner);
  // True when the user allows the project's tools; false on Cancel or the
  // close box. No changes: true without asking.
  static bool ConfirmToolPaths(const std::vector<ToolPathChange>& changes, QWidget* owner);
  void SetChanges(const std::vector<ToolPathChange>& changes);

 private:
  QLabel* Label1;
  QPlainTextEdit* txtPaths;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};

}  // namespace nesk
