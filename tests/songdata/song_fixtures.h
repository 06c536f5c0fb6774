// Shared fixtures of the song tests: a small song that exercises every field,
// a comparison that names the first difference, and a scratch folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "songdata/NoteSequence.h"
#include "songdata/ProjectFile.h"

namespace nesk {

// The settings and song of tests/data/song/golden.nks.
inline ProjectSettings GoldenSettings() {
  ProjectSettings s;
  s.ProjectName = "テスト曲";
  s.VoiceDir = "%VOICE%uta";
  s.OutFile = "out.wav";
  s.CacheDir = "out.cache";
  s.Tool1 = "C:\\tools\\tapejoin";
  s.Tool2 = "C:\\tools\\resampler";
  s.Flags = "g-5";
  s.Tempo = 120;
  s.Mode2 = true;
  return s;
}

// Every NoteData in the form a read gives back, so the song reads back equal.
inline NoteSequence GoldenSong() {
  NoteSequence s;
  s.Lengs = {1920, 960, 1920, 480};
  s.Words = {"あ", "R", "きゃ", "う"};
  s.Notes = {36, 36, 40, 0};
  s.Datas = {
      "::\t\t\t\t\t",
      "::\t\t\t\t\t",
      "30.5:10:80\t90\t-20\t5Q 3 -4.5\tB50g-3\ttempo=140\\nlabel=stp env x\\n"
      "env=0 5 35 0 100 100 0\\nstp=12.5\\nPBS=-40;0\\nPBW=80 80\\n@foo=bar\\n$k=v\\nPitchStart=3",
      ":20:\t\t\t1 2 3\t\t",
  };
  return s;
}

inline void ExpectSameSong(const NoteSequence& got, const NoteSequence& want) {
  ASSERT_EQ(got.NoteCount(), want.NoteCount());
  ASSERT_EQ(got.Notes.size(), want.Notes.size());
  ASSERT_EQ(got.Lengs.size(), want.Lengs.size());
  ASSERT_EQ(got.Datas.size(), want.Datas.size());
  for (int32_t i = 0; i < want.NoteCount(); ++i) {
    EXPECT_EQ(got.Lengs[i], want.Lengs[i]) << "note " << i;
    EXPECT_EQ(got.Words[i], want.Words[i]) << "note " << i;
    EXPECT_EQ(got.Notes[i], want.Notes[i]) << "note " << i;
    EXPECT_EQ(got.Datas[i], want.Datas[i]) << "note " << i;
  }
}

// A fresh folder removed at the end of the test. inMemory puts it on
// /dev/shm when there is one, for tests that write a file after every step
// (each write is flushed to the disk).
struct TempFolder {
  std::string path;
  explicit TempFolder(bool inMemory = false) {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (inMemory && std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
    std::string tmpl = (base / "nesk-song-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace nesk
