// Installing voice banks and plug-ins from archives (".zip", ".nka") that
// carry an installation description install.txt at their root (CP932;
// key=value lines, keys in any letter case, values as they stand):
//   type         "voiceset" or "editplugin" ("language" and others are refused)
//   folder       the destination folder's name: one plain folder name
//   contentsdir  the folder inside the archive whose contents are installed
//                (empty: the whole archive); a relative path inside it
//   description  shown when the user is asked to confirm
// A voice bank goes into the voice root, a plug-in into the plug-in folder;
// every archive access goes through arcutil.so (ArcUtil.h), which never
// writes outside the destination.
#pragma once
#include <cstdint>
#include <string>

#include "songdata/VoiceProperty.h"

namespace nesk {

// The installation in progress, kept from one step to the next.
struct InstallState {
  std::string Type;
  std::string ArchivePath;
  std::string ContentsDir;
  std::string DestParent;   // the voice root or the plug-in folder
  std::string DestFolder;   // the folder name finally chosen
  std::string DisplayName;  // the bank's profile name or the plug-in's name
  int32_t EntryTotal = 0;   // the archive's entries, the progress bar's maximum
  int32_t EntryCount = 0;   // entries extracted so far
};
const InstallState& GetInstallState();
std::string GetInstalledType();
std::string GetInstalledName();

enum class InstallAnswer { Ok, Yes, No, Cancel };

// What the installer needs of the main window (the owner of its boxes) and
// of the progress panel anchored under the piano roll. Texts come localised.
class InstallHost {
 public:
  virtual ~InstallHost() = default;
  // A box with a warning icon and an OK button.
  virtual void ShowWarningBox(const std::string& text) = 0;
  // A plain box with an OK button.
  virtual void ShowMessageBox(const std::string& text) = 0;
  // A box with an information icon, OK and Cancel.
  virtual InstallAnswer AskOkCancel(const std::string& text) = 0;
  // A titled box with a warning icon, Yes, No and Cancel.
  virtual InstallAnswer AskYesNoCancel(const std::string& text, const std::string& title) = 0;
  // The progress panel: shown with the bar's range and slide time (the
  // owner is disabled while it is shown), its text and bar, and its end.
  virtual void StartProgress(int32_t min, int32_t max, int32_t slideMs) = 0;
  virtual void UpdateProgress(const std::string& text, int32_t value) = 0;
  virtual void EndProgress() = 0;
  virtual void LetEventsThrough() = 0;
  // Panel 3 of the main window's status bar.
  virtual void SetStatusText(const std::string& text) = 0;
  // The main window rebuilds its plug-in menu.
  virtual void InitPlugins() = 0;
  // The profile window of a voice bank, owned by the main window.
  virtual VoicePropertyDialog& VoiceProperty() = 0;
};

// The whole installation of an archive with its questions and messages: a
// refused archive is reported in one box and nothing is extracted; after the
// extraction the status bar shows the completion text (a failed or partly
// refused extraction is reported in a warning box instead), then a voice
// bank's profile is shown or the plug-in menu rebuilt. Throws ArcUtilError
// when arcutil.so cannot be used.
void InstallArchive(const std::string& archivePath, InstallHost& host);

// Reads the archive's install.txt (extracted into TempDir) and what it
// describes, and asks the user where to install. Returns "0" when the archive
// has no install.txt, the destination folder's name for a voice bank that may
// be installed, "" otherwise; message is "" when the installation may go on.
// A relative archive path is taken from the program folder (archivePath
// receives the full path).
std::string ReadInstallInfo(std::string& archivePath, std::string& message, InstallHost& host);

// The value of the first line of a CP932 text file whose key, in any letter
// case, is "name" (the text between the first and a second "="); "" when the
// file is missing or has no such line.
std::string ReadNameKey(const std::string& path);

// Extracts the archive of the last ReadInstallInfo into its destination with
// the progress panel. An install.txt already in the destination survives an
// installation of the whole archive; the archive's own is not left there.
// An archive that unpacks to more than the disk holds, or to more than
// kMaxUnpackRatio times its size, is refused before anything is written.
// The entries go into a staging folder that replaces the destination only
// when every one arrived: false, with the destination as it was, when
// nothing could be extracted or the library reported a failure or refused an
// entry.
bool ExtractArchive(InstallHost& host);

// The library's progress call during the extraction: counts the entry and
// shows its name. Errors inside it are ignored.
void ArchiveProgress(const char* name, int length);

}  // namespace nesk
