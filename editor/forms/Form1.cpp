/*
 * Builds the main window with its menus, note table and status line, and loads projects into it. A
 * path from the menu or from OpenByPath reaches OpenProjectFile inside TrapErrors, which fills
 * Song and Project and then redraws the table and title from them. Those two members are the state
 * the display is made from, so code that replaces them must call ShowNotes and UpdateTitle
 * afterwards. The constructor registers the window as voice bank host and export form, and the
 * destructor takes both back.
 */
#include "forms/Form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>

#include "forms/DataForms.h"
#include "forms/FormSupport.h"
#include "forms/ResourceExport.h"
#include "forms/SmallForms.h"
#include "forms/frmOptions.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/NoteNames.h"
#include "songdata/ProjectFile.h"

namespace nesk {

Form1::Form1() : form_(this, "Form1") {
  setObjectName("Form1");
  setWindowTitle("NESK");
  setWindowIcon(QIcon(ProgramPicture(64)));

  auto action = [this](QMenu* menu, const char* name, const char* text) {
    QAction* a = menu->addAction(Q(text));
    a->setObjectName(name);
    return a;
  };
  mnFiles = menuBar()->addMenu(Q("ファイル(&F)"));
  mnFiles->menuAction()->setObjectName("mnFiles");
  mnOpen = action(mnFiles, "mnOpen", "開く(&O)...");
  QAction* sep = mnFiles->addSeparator();
  sep->setObjectName("mnSep1");
  mnQuit = action(mnFiles, "mnQuit", "終了(&Q)");
  mnTools = menuBar()->addMenu(Q("ツール(&T)"));
  mnTools->menuAction()->setObjectName("mnTools");
  mnOptions = action(mnTools, "mnOptions", "オプション(&O)...");
  mnHelp = menuBar()->addMenu(Q("ヘルプ(&H)"));
  mnHelp->menuAction()->setObjectName("mnHelp");
  mnVersion = action(mnHelp, "mnVersion", "バージョン情報(&A)...");

  lstNotes = new QTableWidget(0, 4, this);
  lstNotes->setObjectName("lstNotes");
  lstNotes->setHorizontalHeaderLabels({"No.", Q("歌詞"), Q("音階"), Q("長さ")});
  lstNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstNotes->verticalHeader()->setVisible(false);
  lstNotes->horizontalHeader()->setStretchLastSection(false);
  setCentralWidget(lstNotes);
  lblStatus = new QLabel;
  lblStatus->setObjectName("lblStatus");
  statusBar()->addWidget(lblStatus, 1);
  resize(720, 480);

  // AddControl copies the object name at this moment, so all names must be set before this block.
  // A menu is registered through its menuAction(), which carries the caption.
  form_.AddControl(mnFiles->menuAction(), ControlKind::MenuItem);
  form_.AddControl(mnOpen, ControlKind::MenuItem);
  form_.AddControl(sep, ControlKind::MenuItem);
  form_.AddControl(mnQuit, ControlKind::MenuItem);
  form_.AddControl(mnTools->menuAction(), ControlKind::MenuItem);
  form_.AddControl(mnOptions, ControlKind::MenuItem);
  form_.AddControl(mnHelp->menuAction(), ControlKind::MenuItem);
  form_.AddControl(mnVersion, ControlKind::MenuItem);
  form_.AddControl(lstNotes, ControlKind::ListView);
  // The factory captures this and lends out form_, so it must not outlive the window; the
  // destructor replaces it with an empty function.
  RegisterExportForm("Form1", [this] { return std::make_unique<BorrowedForm>(form_); });

  connect(mnOpen, &QAction::triggered, this, [this] {
    // Exceptions must not pass through Qt's signal delivery, so the handlers that can fail catch
    // them inside the slot.
    TrapErrors(this, [this] {
      QString path = QFileDialog::getOpenFileName(this, QString(), QString(), Q("NESKプロジェクト (*.nks)"));
      // An empty path means the dialog was cancelled, and the open project stays as it is.
      if (!path.isEmpty()) OpenProjectFile(S(path));
    });
  });
  connect(mnQuit, &QAction::triggered, this, [this] { close(); });
  connect(mnOptions, &QAction::triggered, this,
          [this] { TrapErrors(this, [this] { frmOptions::ShowDialog(1, this); }); });
  connect(mnVersion, &QAction::triggered, this, [this] { TrapErrors(this, [this] { Dialog::ShowDialog(this); }); });
  SetVoiceBankHost(this);
}

Form1::~Form1() {
  // Clears the host only while it is still this window, so a host set later by someone else is
  // kept.
  if (GetVoiceBankHost() == this) SetVoiceBankHost(nullptr);
  RegisterExportForm("Form1", {});
}

WindowPlacement Form1::GetWindowPlacement() const {
  WindowPlacement p;
  // geometry() leaves out the window frame, as setGeometry() in PlaceWindow does, so a saved
  // position comes back without shifting by the frame's size.
  QRect g = geometry();
  p.Left = g.x();
  p.Top = g.y();
  p.Width = g.width();
  p.Height = g.height();
  // Minimized is tested first because a window can be minimized and maximized at once; such a
  // window reports 1.
  p.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  return p;
}

void Form1::PlaceWindow(double left, double top, double width, double height) {
  // The casts drop the fraction toward zero: 100.7 becomes 100, and -0.5 becomes 0.
  setGeometry(int(left), int(top), int(width), int(height));
}

void Form1::UpdateTitle() { setWindowTitle(Q(MainWindowTitle(Project))); }

void Form1::ShowSplash() {
  splash_ = std::make_unique<frmSplash>();
  splash_->show();
  // Lets the splash window paint now, before the caller goes on with work that does not return to
  // the event loop.
  QCoreApplication::processEvents();
}

void Form1::UnloadSplash() { splash_.reset(); }

// The state is replaced as a whole before the tempo and tools are filled in, so nothing from the
// previous project remains in it.
void Form1::NewProject() {
  Song.Clear();
  Project = ProjectState{};
  Project.Tempo = 120;
  Project.Tool1 = EditorSettings().Tool1Path;
  Project.Tool2 = EditorSettings().Tool2Path;
  ShowNotes();
  UpdateTitle();
}

void Form1::OpenByPath(std::string_view path) {
  std::string p = Unquote(path);
  TrapErrors(this, [&] { OpenProjectFile(p); });
}

void Form1::OpenProjectFile(const std::string& path) {
  // The file is read into locals. If ReadProjectFile throws, Song and Project still hold the
  // earlier project and the display still matches them.
  ProjectSettings settings;
  settings.Tool1 = EditorSettings().Tool1Path;
  settings.Tool2 = EditorSettings().Tool2Path;
  NoteSequence song;
  int32_t first = 0;
  ReadProjectFile(path, settings, first, song);
  Song = std::move(song);
  // Both ends are set to the count of the newly loaded notes, which is one past the last index, so
  // this must follow the move into Song.
  Song.SelStart = Song.SelEnd = Song.NoteCount();
  Project = ProjectState{};
  Project.ProjectPath = path;
  Project.ProjectName = settings.ProjectName;
  Project.VoiceDir = settings.VoiceDir;
  Project.OutFile = settings.OutFile;
  Project.CacheDir = settings.CacheDir;
  auto absolute = [](const std::string& tool) {
    // A bare "tool.exe" becomes the program folder plus "\tool.exe". An absolute path stays as it
    // is, and so does an empty one, which would otherwise turn into the folder itself.
    return tool.empty() || IsAbsolutePath(tool) ? tool : ProgramFolder() + "\\" + tool;
  };
  Project.Tool1 = absolute(settings.Tool1);
  Project.Tool2 = absolute(settings.Tool2);
  Project.Flags = settings.Flags;
  Project.Tempo = settings.Tempo;
  Project.ProjectModified = false;
  ShowNotes();
  UpdateTitle();
  lblStatus->setText(Q("Tempo " + FloatText(Project.Tempo)));
}

void Form1::ShowNotes() {
  lstNotes->setRowCount(Song.NoteCount());
  for (int32_t i = 0; i < Song.NoteCount(); ++i) {
    auto cell = [&](int col, const std::string& text, bool right = false) {
      auto* item = new QTableWidgetItem(Q(text));
      if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item and deletes the one it replaces, so repeated calls
      // need no clearing first.
      lstNotes->setItem(i, col, item);
    };
    // An empty lyric and "R" both count as a rest, and a rest shows no note name.
    bool rest = Song.Words[i].empty() || Song.Words[i] == "R";
    cell(0, FormatNumber(i, "0000"));
    cell(1, Song.Words[i]);
    cell(2, rest ? std::string() : NoteNumToName(Song.Notes[i]));
    cell(3, std::to_string(Song.Lengs[i] / 4), true);
  }
  lstNotes->resizeColumnsToContents();
  // Runs after the fit to contents and only widens: a fitted width of 45 becomes 80, while 130
  // stays. Column 0 keeps its fitted width.
  for (int col = 1; col < 4; ++col) lstNotes->setColumnWidth(col, std::max(lstNotes->columnWidth(col), 80));
}

void Form1::ShowLoadStatus(std::string_view text) {
  lblStatus->setText(Q(text));
  // repaint() draws at once, so the text is seen even when the caller keeps the event loop busy.
  lblStatus->repaint();
}

void Form1::ShowOtoReport(const std::string& report) { frmOtoReport::ShowDialog(report, this); }

void Form1::ShowErrorBox(std::string_view title, std::string_view text) {
  ShowMessageBox(this, text, title, BoxButtons::Ok, BoxIcon::Critical);
}

void Form1::closeEvent(QCloseEvent* event) {
  // Starts as true so that the window still closes when CloseMainWindow throws and the error is
  // only shown; closing is refused only by a returned false.
  bool closed = true;
  TrapErrors(this, [&] { closed = CloseMainWindow(*this); });
  if (closed) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace nesk
