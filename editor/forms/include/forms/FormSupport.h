// What every window of the editor shares: text conversion between the
// editor's UTF-8 strings and Qt, the twips of the form designs, the message
// boxes and file dialogs (routed through replaceable handlers so that tests
// never block on them), the error trap around event handlers, and the
// program's title and version.
#pragma once
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_codec.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace nesk {

// A text kept from a CP932 file may hold bytes that are no character: they
// are shown as U+FFFD, never handed to Qt as invalid UTF-8.
inline QString Q(std::string_view s) {
  const std::string shown = ShownText(s);
  return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The form designs measure in twips: 15 twips to the pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

// The frame of a fixed-size dialog: a title with a close button only.
inline constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                Qt::CustomizeWindowHint;

// ---- Message boxes ----
enum class BoxButtons { Ok, YesNoCancel, YesNo, OkCancel };
enum class BoxIcon { None, Information, Warning, Critical, Question };
enum class BoxAnswer { Ok, Yes, No, Cancel };

class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  virtual BoxAnswer Show(QWidget* parent, std::string_view text, std::string_view title, BoxButtons buttons,
                         BoxIcon icon) = 0;
};
// Replaces the process-wide handler (nullptr: the real Qt message boxes).
void SetMessageBoxHandler(MessageBoxHandler* handler);
BoxAnswer ShowMessageBox(QWidget* parent, std::string_view text, std::string_view title,
                         BoxButtons buttons = BoxButtons::Ok, BoxIcon icon = BoxIcon::None);

// ---- File dialogs ----
// What an Open and a Save dialog share.
struct FileDialogRequest {
  std::string title;         // the dialog's caption (empty: Qt's own)
  std::string filter;        // "description|pattern|description|pattern..."
  int filterIndex = 1;       // the pair shown first, counted from 1
  std::string proposedName;  // file name the dialog starts with
  bool pathMustExist = false;
};
struct OpenFileRequest : FileDialogRequest {
  bool fileMustExist = false;
};
struct SaveFileRequest : FileDialogRequest {
  bool promptOverwrite = false;
};

class FileDialogHandler {
 public:
  virtual ~FileDialogHandler() = default;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> GetOpenFileName(QWidget* parent, const OpenFileRequest& request) = 0;
  // The same for a Save dialog; a handler that offers none cancels.
  virtual std::optional<std::string> GetSaveFileName(QWidget* parent, const SaveFileRequest& request) {
    return std::nullopt;
  }
};
void SetFileDialogHandler(FileDialogHandler* handler);
std::optional<std::string> GetOpenFileName(QWidget* parent, const OpenFileRequest& request);
std::optional<std::string> GetSaveFileName(QWidget* parent, const SaveFileRequest& request);

// The text of a path up to (not including) its last folder separator ("\" or
// "/"); empty when it has none.
std::string FolderOfChosenPath(std::string_view path);

// A control (check box, radio button, text box, push button) made with its
// caption and its objectName.
template <typename Control>
Control* NamedControl(QWidget* parent, const char* name, std::string_view caption) {
  auto* control = new Control(Q(caption), parent);
  control->setObjectName(name);
  return control;
}
// A push button with its objectName that the Enter key does not press unless
// it is made the dialog's default.
QPushButton* NamedButton(QWidget* parent, const char* name, std::string_view caption);

// ---- Paths shown in text boxes ----
// A box shows a path in its native form (every "\" as "/"), while the text
// stored in settings and projects keeps its own form: the box remembers that
// text, and StoredPathOf gives it back as long as the box still shows it
// (else the box's own text).
void ShowPath(QLineEdit* box, std::string_view stored);
std::string StoredPathOf(const QLineEdit* box);

// ---- Error trap ----
inline constexpr std::string_view kUnexpectedError = "予期せぬエラー";
inline constexpr std::string_view kUnexpectedError2 = "予期しないエラー";
// Runs an event handler. An exception it throws is shown in a message box with
// the given title, unless the setting DebugMode is on: then it is rethrown.
void TrapErrors(QWidget* parent, const std::function<void()>& handler,
                std::string_view title = kUnexpectedError);

// ---- Qt's own texts ----
// Loads Qt's Japanese translations (standard buttons, file dialogs) into the
// application when the program speaks Japanese, that is when no message table
// translates its texts (call after LoadMessages). True when they are in use.
bool InstallQtTranslations();

// ---- Program ----
// The program's title ("NESK"), used as the title of its plain message boxes.
std::string ProgramTitle();
struct ProgramVersion {
  int major = 0;
  int minor = 0;
  int revision = 0;
};
ProgramVersion GetProgramVersion();

}  // namespace nesk
