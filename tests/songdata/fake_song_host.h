// A stand-in for the main window in the song editing tests: it holds the
// song, the entry line, the menus and what the editor asked of it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/EditorSettings.h"
#include "songdata/Clipboard.h"
#include "songdata/History.h"
#include "songdata/NoteData.h"
#include "songdata/SongEditor.h"
#include "songdata/SongEditorHost.h"

namespace nesk {

class FakeClipboard : public Clipboard {
 public:
  void SetText(const std::string& text) override {
    this->text = text;
    ++sets;
  }
  std::string text;
  int sets = 0;
};

class FakeSongHost : public SongEditorHost {
 public:
  NoteSequence& Song() override { return song; }
  ProjectSettings RecoveryProject() const override {
    ProjectSettings p = project;
    p.Mode2 = mode2Box;
    return p;
  }
  std::string TempDir() const override { return tempDir; }
  int32_t DefaultLength() const override { return defaultLength; }
  void DrawRollGrid() override { ++grids; }
  void RedrawNotes() override {
    ++redraws;
    // The notes are drawn after the grid.
    EXPECT_EQ(grids, redraws);
  }
  void ResizeNoteLayout(int32_t count) override { layoutCount = count; }
  void SetNoteLyric(int32_t& index, const std::string& lyric) override {
    if (failLyric) throw std::runtime_error("lyric failed");
    if (index < 0 || index >= song.NoteCount()) return;
    song.Words[index] = lyric;
    // A voice bank that knows "か" gives it its timing.
    if (lyric == "か") SetPreOverlap(song.Datas[index], 50, 20);
    if (editor) editor->SetModified(true);
  }
  std::string EntryLineText() const override { return entry; }
  void SetEntryLineText(const std::string& text) override { entry = text; }
  void TransposeRange(int16_t delta, bool noHistory) override {
    int32_t a = std::min(song.SelStart, song.SelEnd);
    int32_t b = std::min(std::max(song.SelStart, song.SelEnd), song.NoteCount() - 1);
    for (int32_t i = std::max(a, 0); i <= b; ++i)
      song.Notes[i] = std::clamp(song.Notes[i] + delta, 0, 83);
    if (!noHistory && editor) {
      std::string range = "\t" + std::to_string(a) + "\t" + std::to_string(b);
      editor->PushUndoStep("KEY\t" + std::to_string(-delta) + range,
                           "KEY\t" + std::to_string(delta) + range, "移調");
    }
  }
  void DeleteNoteCache(int32_t index) override { cacheDeleted.push_back(index); }
  void SetUndoMenu(const std::string& caption, bool enabled) override {
    undoMenu = caption;
    undoEnabled = enabled;
  }
  void SetRedoMenu(const std::string& caption, bool enabled) override {
    redoMenu = caption;
    redoEnabled = enabled;
    ++redoMenuSets;
  }
  void UpdateTitle() override { ++titles; }
  bool SendEditKeyToTextBox(char letter) override {
    if (!textBoxFocused) return false;
    keysSent += letter;
    return true;
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.push_back(title + "|" + text);
  }
  void ShowNoteListDialog() override { ++noteLists; }

  NoteSequence song;
  ProjectSettings project;
  bool mode2Box = false;
  std::string tempDir;
  int32_t defaultLength = 480;
  std::string entry;
  SongEditor* editor = nullptr;
  bool failLyric = false;
  bool textBoxFocused = false;
  std::string keysSent;
  int grids = 0, redraws = 0, titles = 0, noteLists = 0;
  int32_t layoutCount = -1;
  std::vector<int32_t> cacheDeleted;
  std::string undoMenu, redoMenu;
  bool undoEnabled = false, redoEnabled = false;
  int redoMenuSets = 0;
  std::vector<std::string> messages;
};

// A host and an editor wired to each other.
struct EditorRig {
  FakeSongHost host;
  FakeClipboard clipboard;
  SongEditor editor{host, clipboard};
  EditorRig() { host.editor = &editor; }
  // Sets the song from lyrics: notes 36 + k, lengths 480 (k + 1), empty data,
  // nothing selected.
  void SetSong(const std::vector<std::string>& words) {
    NoteSequence& s = host.song;
    s.Clear();
    s.Words = words;
    for (size_t k = 0; k < words.size(); ++k) {
      s.Notes.push_back(36 + static_cast<int32_t>(k));
      s.Lengs.push_back(480 * static_cast<int32_t>(k + 1));
      s.Datas.push_back("");
    }
    s.SelStart = s.SelEnd = s.NoteCount();
  }
};

// A test over a fresh rig, with the settings at their defaults before and
// after each case.
class EditorRigTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEditorSettings(); }
  void TearDown() override { ResetEditorSettings(); }
  EditorRig rig;
  NoteSequence& song = rig.host.song;
  SongEditor& ed = rig.editor;
};

}  // namespace nesk
