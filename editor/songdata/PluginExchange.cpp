// The exchange text handed to a plug-in and the application of what it gives
// back.
#include <cstdio>
#include <vector>

#include "platform/numfmt.h"
#include "platform/text_codec.h"
#include "songdata/NoteData.h"
#include "songdata/Plugins.h"
#include "songdata/ProjectFile.h"

namespace nesk {

namespace {

bool Exists(const NoteSequence& song, int64_t i) { return i >= 0 && i < song.NoteCount(); }

std::string NoteSection(std::string_view name, const NoteSequence& song, int32_t i) {
  return FormatNoteSection(name, song.Lengs[i], song.Words[i], song.Notes[i], song.Datas[i]);
}

void ApplySection(std::string_view part, NoteSequence& song, int32_t i) {
  ParseNoteSection(part, song.Lengs[i], song.Words[i], song.Notes[i], song.Datas[i]);
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// A note section's name: its first four characters read as a number.
bool IsNumberedSection(std::string_view part) {
  double v;
  return part.size() >= 4 && ParseDecimal(part.substr(0, 4), v);
}

}  // namespace

std::string MakePluginExchange(const std::string& voiceDir, const std::string& cacheDir,
                               int32_t st, int32_t en, float tempo, const NoteSequence& song) {
  NoteSequence notes = song;
  notes.EqualizeArrays();
  std::string text = "[#SETTING]\r\n";
  text += "Tempo=" + FormatNumber(tempo, "0.00") + "\r\n";
  text += "VoiceDir=" + voiceDir + "\r\n";
  text += "CacheDir=" + cacheDir + "\r\n";
  if (st > 0 && Exists(notes, static_cast<int64_t>(st) - 1)) text += NoteSection("PREV", notes, st - 1);
  for (int64_t i = st; i <= en; ++i) {
    if (!Exists(notes, i)) continue;
    char name[24];
    std::snprintf(name, sizeof name, "%04lld", static_cast<long long>(i));
    text += NoteSection(name, notes, static_cast<int32_t>(i));
  }
  if (Exists(notes, static_cast<int64_t>(en) + 1)) text += NoteSection("NEXT", notes, en + 1);
  return text;
}

void ApplyPluginResult(const std::string& result, int32_t st, int32_t& en, NoteSequence& song) {
  song.EqualizeArrays();
  int32_t j = st;
  const std::vector<std::string> parts = SplitText(result, "[#");
  // The text before the first "[#" names no section, whatever it begins with.
  for (size_t k = 1; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    if (StartsWith(part, "DELETE")) {
      if (Exists(song, j) && j <= en && song.NoteCount() > 1) {
        RemoveNoteAt(j, song);
        --en;
      }
    } else if (StartsWith(part, "PREV")) {
      if (st >= 1 && Exists(song, static_cast<int64_t>(st) - 1)) ApplySection(part, song, st - 1);
    } else if (StartsWith(part, "NEXT")) {
      if (Exists(song, static_cast<int64_t>(en) + 1)) ApplySection(part, song, en + 1);
    } else if (StartsWith(part, "SETTING")) {
      // The plug-in cannot change the project's settings.
    } else if (StartsWith(part, "INSERT")) {
      if (j >= 0 && j <= song.NoteCount()) {
        InsertEmptyNoteAt(j, song);
        ++en;
        song.Datas[j].clear();
        ApplySection(part, song, j);
        ++j;
      }
    } else if (IsNumberedSection(part)) {
      if (Exists(song, j)) {
        if (j == static_cast<int64_t>(en) + 1) {
          // More sections than notes in the range: the extra note starts as a
          // copy of the note after the range.
          InsertEmptyNoteAt(j, song);
          ++en;
        }
        ApplySection(part, song, j);
        ++j;
      }
    }
  }
}

std::string ExecutePlugin(PluginExecuteWindow& window, const std::string& menuName,
                          const std::string& voiceDir, const std::string& cacheDir, int32_t st,
                          int32_t& en, float tempo, NoteSequence& song) {
  // The plug-in sees the text in the ANSI code page; characters it cannot hold
  // arrive as "?". Handing over the text as it will read back keeps a file
  // the plug-in left alone from counting as a change that writes those "?"
  // into the song.
  const std::string exchange =
      Cp932ToUtf8(Utf8ToCp932(MakePluginExchange(voiceDir, cacheDir, st, en, tempo, song)));
  const std::string result = window.go(menuName, exchange);
  if (result.empty()) return {};
  ApplyPluginResult(result, st, en, song);
  return "True";
}

}  // namespace nesk
