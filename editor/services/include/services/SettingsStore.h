// Loading and saving the editor settings (EditorSettings.h) in setting.ini of
// the program folder, and the recent-files list.
//
// setting.ini is CP932, one key=value line per setting ended by CR LF, written
// whole (atomically) in a fixed order at every save.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "services/EditorSettings.h"

namespace nesk {

// The main window's position and size in pixels, and its state
// (0 normal, 1 minimised, 2 maximised).
struct WindowPlacement {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  int32_t WindowState = 0;
};

// What the store needs of the main window: its placement, read at save and
// set from the "MainWindow" line at load.
class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  virtual WindowPlacement GetWindowPlacement() const = 0;
  virtual void PlaceWindow(double left, double top, double width, double height) = 0;
};

// ProgramFolder() & "\setting.ini".
std::string SettingsFilePath();

// The 22 colours to their defaults.
void SetDefaultColors();
// The settings with a non-trivial default (and the flags that start off) to
// their defaults; the others are left alone.
void SetDefaultSettings();

// Fills EditorSettings from setting.ini after putting every setting to its
// default. True when the file was found and every line was read; false when
// it is missing or a value could not be read. A value that cannot be read
// (a strict number that is not one, a number that does not fit) leaves that
// setting as it was, and the rest of the file is still read; error receives a
// description of the first such line. A tool path that names no existing file
// becomes the default tool of the program folder. A "MainWindow" line places
// the window (when one is given).
bool LoadSettings(SettingsWindow* window = nullptr, std::string* error = nullptr);

// Writes every setting to setting.ini (atomically). The "MainWindow" line is
// written when a window is given, is in its normal state and is larger than
// 320 x 240 pixels. Throws std::runtime_error when the file cannot be written.
void SaveSettings(const SettingsWindow* window = nullptr);

// The text SaveSettings writes (UTF-8; the file holds it in CP932).
std::string SettingsText(const EditorSettingsData& s, const SettingsWindow* window = nullptr);

// Recent files (History, newest first, at most 30 entries through AddHistory).
void AddHistory(std::string_view path);
void RemoveHistory(std::string_view path);

}  // namespace nesk
