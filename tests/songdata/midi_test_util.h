// Small helpers for the MIDI and VSQ tests: bytes from hex texts, hand-made
// files, a private temporary folder and a reader for the chunks of a file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "songdata/SmfBytes.h"

namespace nesk::miditest {

// "4D 54 68 64" -> the four bytes; blanks and line breaks are ignored.
inline std::string Hex(std::string_view hex) {
  std::string out;
  int pending = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (v < 0) continue;
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<char>(pending * 16 + v));
      pending = -1;
    }
  }
  return out;
}

// The end-of-track event that closes every hand-made track.
inline const std::string kEnd = Hex("00 FF 2F 00");

inline std::string Bytes(const SmfBuffer& b) { return std::string(b.begin(), b.end()); }

// A meta event with delta 0 whose text is given in UTF-8 (written as CP932);
// texts here stay below 128 bytes.
inline std::string Meta(uint8_t type, std::string_view utf8, uint8_t delta = 0) {
  std::string data = Utf8ToCp932(utf8);
  std::string out;
  out.push_back(static_cast<char>(delta));
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(data.size()));
  return out + data;
}

inline std::string BE32(uint32_t v) {
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
  return out;
}

inline std::string Chunk(std::string_view tag, const std::string& data) {
  return std::string(tag) + BE32(static_cast<uint32_t>(data.size())) + data;
}

// A whole file: the header and one track chunk per data text (each given
// without its "MTrk" and length).
inline std::string Smf(int format, int division, const std::vector<std::string>& tracks) {
  const char header[] = {0, static_cast<char>(format), 0, static_cast<char>(tracks.size()),
                         static_cast<char>(division >> 8), static_cast<char>(division)};
  std::string out = Chunk("MThd", std::string(header, sizeof header));
  for (const std::string& t : tracks) out += Chunk("MTrk", t);
  return out;
}

// The data of every chunk of a file after the header, in order.
inline std::vector<std::string> TrackData(const std::string& file) {
  std::vector<std::string> tracks;
  size_t at = 14;
  while (at + 8 <= file.size()) {
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len = len << 8 | static_cast<uint8_t>(file[at + 4 + i]);
    tracks.push_back(file.substr(at + 8, len));
    at += 8 + len;
  }
  return tracks;
}

// A private temporary folder, removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nesk-midi-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string Write(std::string_view name, const std::string& bytes) const {
    std::string p = File(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace nesk::miditest

#include "songdata/NoteSequence.h"

namespace nesk::miditest {

struct Entry {
  int32_t note;
  int32_t leng;
  std::string word;
  std::string data;
};

inline NoteSequence MakeSong(const std::vector<Entry>& entries) {
  NoteSequence song;
  for (const Entry& e : entries) {
    song.Notes.push_back(e.note);
    song.Lengs.push_back(e.leng);
    song.Words.push_back(e.word);
    song.Datas.push_back(e.data);
  }
  return song;
}

}  // namespace nesk::miditest
