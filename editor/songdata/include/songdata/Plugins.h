// Plug-ins: outside programs, one per folder under the program folder's
// "plugins" folder, each described by its plugin.txt. A plug-in receives a
// range of notes in an exchange file, may rewrite the file, and exits; the
// changed notes are then applied to the song.
//
// plugin.txt (CP932): key=value lines, keys in any letter case, the value the
// text between the first and a second "=":
//   name     the menu name
//   execute  the program, relative to the plug-in folder
//   shell    "use": started as the shell would open it
//   type     kept, not used
//
// The exchange text (CP932, CR LF):
//   [#SETTING] Tempo=<tempo "0.00"> VoiceDir=<folder> CacheDir=<folder>
//   [#PREV]    the note before the range, when there is one
//   [#0003]... each note of the range, named by its index ("0000")
//   [#NEXT]    the note after the range, when there is one
// and what the plug-in leaves in the file is read back section by section:
// DELETE removes the note at the cursor, INSERT adds one there, a numbered
// section updates the note at the cursor (adding one when the range is used
// up and a note follows it), PREV and NEXT update the neighbours, SETTING is
// ignored.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "services/WaitProcess.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// A plug-in whose description cannot be run safely (its program lies outside
// its folder). what() says why.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line per plug-in found by the last ScanPlugins: menu name, program
// path, type, shell, folder joined by TAB (only the menu name when its
// plugin.txt names no program), then one empty element; no elements when no
// plug-in was found.
extern std::vector<std::string> PluginList;

// The program folder followed by "\plugins".
std::string GetPluginFolder();

// Rebuilds PluginList from the sub-folders of the plug-in folder (in name
// order). Menu names are made unique: a name already given to an earlier
// plug-in becomes "name(2)", "name(3)", ... Returns the number of plug-ins
// found, -1 when none.
int32_t ScanPlugins();

// Reads folder's plugin.txt. Returns the menu name (the name value, else the
// raw execute value; empty without the file) and sets record to TAB, program
// path, TAB, type, TAB, shell, TAB, folder when execute is given (else
// empty). The program path is folder & "\" & execute, in double quotes when it
// holds a blank.
std::string ReadPluginTxt(const std::string& folder, std::string& record);

// Runs the first plug-in of PluginList whose menu name is menuName on the
// exchange text (through an exchange file in TempDir) and returns the text it
// left, or "" when there is no such plug-in, it left the text unchanged or
// the run was abandoned. Throws PluginError, before anything runs, when the
// program does not lie inside the plug-in's own folder.
std::string RunPlugin(const std::string& menuName, const std::string& exchangeText,
                      WaitEvents& events);

// The window shown modally while a plug-in runs (frmPluginExecute). go runs
// RunPlugin(pName, pDatas) from the window's first timer tick and returns its
// result; the user may abandon the run, which then gives what the run
// returned at that moment.
class PluginExecuteWindow {
 public:
  virtual ~PluginExecuteWindow() = default;
  virtual std::string go(const std::string& pName, const std::string& pDatas) = 0;
};

// The exchange text for the notes st..en (those that exist) with the
// neighbours and the settings block.
std::string MakePluginExchange(const std::string& voiceDir, const std::string& cacheDir,
                               int32_t st, int32_t en, float tempo, const NoteSequence& song);

// Applies the text a plug-in gave back to the notes from st on; en, the last
// note of the range, follows the notes deleted and added (below st when every
// note of the range was deleted).
void ApplyPluginResult(const std::string& result, int32_t st, int32_t& en, NoteSequence& song);

// Writes the exchange text for st..en, runs the plug-in named menuName through
// the window and applies what it gave back. Returns "True" when the plug-in
// changed the text (even when no note changed), else "" with the song
// untouched.
std::string ExecutePlugin(PluginExecuteWindow& window, const std::string& menuName,
                          const std::string& voiceDir, const std::string& cacheDir, int32_t st,
                          int32_t& en, float tempo, NoteSequence& song);

}  // namespace nesk
