/*
 * Reads a voice bank's profile text into a CharacterProfile, accepting both key=value lines and
 * older-looking lines split by a half-width or full-width colon. ReadCharacterTxt reads one folder
 * at a time and moves on to the folder named by an "alias" line until there is none or it has been
 * read already. The folder argument ends up naming the last folder read.
 */
#include "songdata/CharacterFile.h"

#include <set>

#include "songdata/VoiceBankText.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"

namespace nesk {
namespace {

const std::string kFullColon = "：";

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The profile text of a folder ("" when none of the three names exists).
std::string ReadProfileText(const std::string& folder) {
  for (const char* name : {"character.txt", "charactar.txt", "charactor.txt"}) {
    const std::string path = folder + "\\" + name;
    if (FileExists(path)) {
      std::string bytes;
      // The first name that exists decides: if that file cannot be read, the others are not tried.
      if (ReadWholeFile(path, bytes)) return Cp932ToUtf8(bytes);
      return {};
    }
  }
  return {};
}

// Reads one file; returns the "alias" value ("" when none).
std::string ReadOne(const std::string& folder, CharacterProfile& p) {
  // Name and image start afresh in each folder, whereas sample, author, web and description carry
  // over from the folders before it in the alias chain.
  p.name.clear();
  p.image.clear();
  std::string alias;
  for (const std::string& line : SplitTextLines(ReadProfileText(folder))) {
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
      const std::string key = line.substr(0, eq);
      size_t end = line.find('=', eq + 1);
      // The value stops at a second "=": "name=A=B" has eq 4 and end 6, so one character, "A", is
      // taken.
      std::string value = line.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
      if (key == "name") p.name = value;
      else if (key == "image") p.image = value;
      else if (key == "sample") p.sample = value;
      else if (key == "author") p.author = value;
      else if (key == "web") p.web = value;
      else if (key == "alias") alias = value;
      continue;
    }
    if (line.find(':') == std::string::npos && line.find(kFullColon) == std::string::npos) continue;
    const std::string text = ReplaceAll(line, ":", kFullColon);
    auto rest = [&](std::string_view key) { return text.substr(key.size()); };
    if (StartsWith(text, "名前：")) {
      // A colon line only fills an empty name, so it never replaces one already set by a "name="
      // line.
      if (p.name.empty()) p.name = rest("名前：");
    } else if (StartsWith(text, "画像：")) {
      if (p.image.empty()) p.image = rest("画像：");
    } else if (StartsWith(text, "イメージ：")) {
      if (p.image.empty()) p.image = rest("イメージ：");
    } else if (StartsWith(text, "サンプル：")) {
      p.sample = rest("サンプル：");
    } else {
      p.description += text + "\r\n";
    }
  }
  return alias;
}

}  // namespace

void ReadCharacterTxt(std::string& folder, CharacterProfile& profile) {
  std::set<std::string> read;
  for (;;) {
    read.insert(NativePath(folder));
    const std::string alias = ReadOne(folder, profile);
    // The set of folders read ends a cycle: with A pointing to B and B back to A, each is read
    // once and folder stays at B.
    if (alias.empty() || read.count(NativePath(alias))) return;
    folder = alias;
  }
}

}  // namespace nesk
