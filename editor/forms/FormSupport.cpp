/*
 * Common dialog services for the forms: message boxes, file dialogs, path boxes, error trapping
 * and Qt's own translations. Message boxes and file dialogs go first to a handler, if one is set,
 * and otherwise to Qt. TrapErrors reports through ShowMessageBox, so a message box handler
 * receives trapped errors too. ShowPath and StoredPathOf work as a pair on the same box, the first
 * leaving a property that the second reads.
 */
#include "forms/FormSupport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <exception>
#include <stdexcept>

#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Localisation.h"

namespace nesk {

namespace {

// Null means Qt's own dialogs are used. The handlers are not owned here, so whoever sets one must
// keep it alive until it is replaced or set to null.
MessageBoxHandler* g_boxes = nullptr;
FileDialogHandler* g_files = nullptr;

// "wavファイル(*.wav)|*.wav|全てのファイル(*.*)|*.*" -> Qt's ";;"-separated filter.
QString QtFilter(std::string_view filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  // Captions and patterns come in pairs, and a last caption without a pattern is dropped:
  // "a|*.a|b" gives one filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString raw = parts[i + 1];
    QString patterns = raw;
    patterns.replace(';', ' ');
    // As a wildcard "*.*" asks for a dot in the name; "*" also takes files without an extension.
    if (patterns == "*.*") patterns = "*";
    // A caption that already ends with its patterns ("...(*.nks)") shows them
    // once: the dialog's own list takes their place.
    QString caption = parts[i];
    // Compared with the pattern as it was written, semicolons included, because that is how a
    // caption repeats it. "Audio" with "*.wav;*.mp3" becomes "Audio (*.wav *.mp3)", while
    // "Audio(*.wav)" with "*.wav" comes out unchanged.
    const QString shown = "(" + raw + ")";
    if (caption.endsWith(shown)) {
      caption.chop(shown.size());
      out << caption + "(" + patterns + ")";
    } else {
      out << caption + " (" + patterns + ")";
    }
  }
  return out.join(";;");
}

// The caption, the filter list and the filter shown first (counted from 1;
// one out of range leaves the first).
void SetTitleAndFilter(QFileDialog& dialog, const std::string& title, std::string_view filter, int filterIndex) {
  if (!title.empty()) dialog.setWindowTitle(Q(title));
  const QString filters = QtFilter(filter);
  dialog.setNameFilter(filters);
  // Splitting the finished filter string gives selectNameFilter exactly the text the dialog was
  // given. With two filters, 2 selects list[1], and 0 or 3 selects nothing.
  const QStringList list = filters.split(";;");
  if (filterIndex >= 1 && filterIndex <= list.size()) dialog.selectNameFilter(list[filterIndex - 1]);
}

// Shows the dialog until it gives a path, or nothing when cancelled. With
// pathMustExist a path in a folder that does not exist is refused and the
// dialog opens again.
std::optional<std::string> ChosenPath(QFileDialog& dialog, bool pathMustExist) {
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const std::string chosen = S(dialog.selectedFiles().front());
    const std::string folder = FolderOfChosenPath(chosen);
    // A name without a folder is checked against the current directory. When the check fails the
    // loop shows the same dialog object again, with its title and filters kept.
    if (!pathMustExist || DirectoryExists(folder.empty() ? "." : folder)) return chosen;
  }
  return std::nullopt;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler* handler) { g_boxes = handler; }

BoxAnswer ShowMessageBox(QWidget* parent, std::string_view text, std::string_view title, BoxButtons buttons,
                         BoxIcon icon) {
  // Tested before any widget is made, so a handler can answer without a window appearing.
  if (g_boxes) return g_boxes->Show(parent, text, title, buttons, icon);
  QMessageBox box(parent);
  box.setWindowTitle(Q(title));
  box.setText(Q(text));
  switch (icon) {
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  switch (buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Ok: return BoxAnswer::Ok;
    // Covers the Cancel button and any result not listed above, so callers can treat Cancel as no
    // decision.
    default: return BoxAnswer::Cancel;
  }
}

void SetFileDialogHandler(FileDialogHandler* handler) { g_files = handler; }

std::optional<std::string> GetOpenFileName(QWidget* parent, const OpenFileRequest& request) {
  if (g_files) return g_files->GetOpenFileName(parent, request);
  QFileDialog dialog(parent);
  SetTitleAndFilter(dialog, request.title, request.filter, request.filterIndex);
  // ExistingFile makes the dialog itself refuse a name that does not exist; AnyFile lets a new
  // name through.
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!request.proposedName.empty()) dialog.selectFile(Q(NativePath(request.proposedName)));
  return ChosenPath(dialog, request.pathMustExist);
}

std::optional<std::string> GetSaveFileName(QWidget* parent, const SaveFileRequest& request) {
  if (g_files) return g_files->GetSaveFileName(parent, request);
  QFileDialog dialog(parent);
  SetTitleAndFilter(dialog, request.title, request.filter, request.filterIndex);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's option is the negative one, so the request's flag is inverted.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
  if (!request.proposedName.empty()) dialog.selectFile(Q(NativePath(request.proposedName)));
  return ChosenPath(dialog, request.pathMustExist);
}

QPushButton* NamedButton(QWidget* parent, const char* name, std::string_view caption) {
  auto* b = NamedControl<QPushButton>(parent, name, caption);
  // In a dialog an auto-default button takes over Enter when it gets the focus. Turning that off
  // leaves Enter with the button the form chose.
  b->setAutoDefault(false);
  return b;
}

std::string FolderOfChosenPath(std::string_view path) {
  // Cuts at the last separator of either kind: "a\b/c.txt" gives "a\b". Both "c.txt" and "/c.txt"
  // give an empty string, so empty does not tell a bare name from a file in the root.
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut));
}

// The box shows the native form while the property keeps the stored one, so a path the user leaves
// alone can be saved with its separators as they were.
void ShowPath(QLineEdit* box, std::string_view stored) {
  box->setProperty("storedPath", Q(stored));
  box->setText(Q(NativePath(stored)));
}

std::string StoredPathOf(const QLineEdit* box) {
  const std::string stored = S(box->property("storedPath").toString());
  const std::string shown = S(box->text());
  // Untouched text gives back the stored spelling: stored "a\b" shown as "a/b" returns "a\b".
  // Edited text is returned as typed. A box that never went through ShowPath has an empty stored
  // path.
  return shown == NativePath(stored) ? stored : shown;
}

// After the box is closed control returns normally, so a caller that needs to know about a failure
// must set its result before the call, as a default the handler changes. In DebugMode the same
// exception goes on to the caller.
void TrapErrors(QWidget* parent, const std::function<void()>& handler, std::string_view title) {
  try {
    handler();
  } catch (const std::exception& e) {
    if (EditorSettings().DebugMode) throw;
    ShowMessageBox(parent, e.what(), title, BoxButtons::Ok, BoxIcon::Critical);
  } catch (...) {
    if (EditorSettings().DebugMode) throw;
    ShowMessageBox(parent, "unknown error", title, BoxButtons::Ok, BoxIcon::Critical);
  }
}

bool InstallQtTranslations() {
  static QTranslator* installed = nullptr;
  // Once installed, later calls return true without loading again. With entries in the message map
  // Qt's Japanese texts are left out and the result is false.
  if (installed || MessageMap().Count() != 0) return installed != nullptr;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // The second test runs only after a successful load. On failure the translator is deleted and
  // installed stays null, so a later call tries again.
  if (!translator->load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

std::string ProgramTitle() { return "NESK"; }

ProgramVersion GetProgramVersion() {
  return ProgramVersion{NESK_VERSION_MAJOR, NESK_VERSION_MINOR, NESK_VERSION_REVISION};
}

}  // namespace nesk
