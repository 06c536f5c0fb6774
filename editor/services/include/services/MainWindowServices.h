// The project the main window holds and the audition's play position, as
// the render and audition code read them. The main window's model
// (editor/mainwindow) owns both.
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

// The project the main window holds (the notes themselves live with the song).
struct ProjectState {
  std::string ProjectPath;  // the project file; empty when never saved
  bool ProjectModified = false;
  std::string ProjectName;
  std::string VoiceDir;  // absolute
  std::string OutFile;   // absolute or relative to the project file's folder
  std::string CacheDir;  // empty: TempDir & "\temp.cache"
  std::string Tool1;     // the wave-joining program
  std::string Tool2;     // the resampler
  std::string Flags;     // appended to every note's flags
  float Tempo = 120.0f;
  int32_t DefaultLength = 0;  // length of a new note, chosen in the toolbar
};

// The audition's position, read by the roll's redraw.
struct PlayState {
  int32_t PlayPosMs = 0;
  int32_t PlayStartNote = 0;
  int32_t PlayFollowNote = -1;  // -1: none
};

}  // namespace nesk
