// A project file the main-window tests open: a sung "ら" and a rest, at
// tempo 98.
#pragma once
#include <string>

#include "songdata/NoteSequence.h"
#include "songdata/ProjectFile.h"

namespace nesk::test {

inline void WriteTwoNoteProject(const std::string& path, const std::string& projectName = "うた") {
  ProjectSettings settings;
  settings.ProjectName = projectName;
  settings.Tempo = 98;
  NoteSequence song;
  song.Words = {"ら", "R"};
  song.Notes = {36, 0};
  song.Lengs = {1920, 960};
  song.Datas = {"", ""};
  WriteProjectFile(path, settings, song);
}

}  // namespace nesk::test
