#include "songdata/SavedText.h"

#include <algorithm>

#include "platform/text_codec.h"
#include "services/Messages.h"

namespace nesk {

std::string WithCp932LookAlikes(std::string_view lyric) {
  // Characters a Japanese text means as the CP932 character of the same
  // look: a Linux input method types the wave dash 〜 where the ANSI code
  // page has ～, and so for the dash, the minus, ¢, £, ¬ and ‖. The yen
  // sign (a backslash in CP932), the overline (a tilde) and the tag
  // characters (dropped) are other characters, not look-alikes.
  static constexpr std::string_view kMeant[] = {"〜", "—", "−", "¢", "£", "¬", "‖"};
  std::string out(lyric);
  for (std::string_view ch : kMeant) {
    const std::string alike = Cp932LookAlike(ch);
    if (alike.empty()) continue;
    for (size_t at = out.find(ch); at != std::string::npos; at = out.find(ch, at + alike.size()))
      out.replace(at, ch.size(), alike);
  }
  return out;
}

std::string LyricRefusal(std::string_view lyric) {
  const std::string outside = CharactersOutsideCp932(lyric);
  if (outside.empty()) return "";
  return GetMessageText("歌詞に保存できない文字が含まれています：{1}\\nこの文字はプロジェクトファイルに保存できません。",
                        outside);
}

std::vector<int32_t> NotesWithUnsavableText(const NoteSequence& song) {
  std::vector<int32_t> notes;
  const size_t count = std::min(song.Words.size(), song.Datas.size());
  for (size_t i = 0; i < count; ++i) {
    // Bytes kept from the file the song came from go back as they were.
    if (!Cp932Keeps(song.Words[i]) || !Cp932Keeps(song.Datas[i])) notes.push_back(static_cast<int32_t>(i));
  }
  return notes;
}

std::string UnsavableTextQuestion(const NoteSequence& song) {
  const std::vector<int32_t> notes = NotesWithUnsavableText(song);
  if (notes.empty()) return "";
  // The first few notes by number and lyric; the rest as a count.
  constexpr size_t kNamed = 10;
  std::string list;
  for (size_t k = 0; k < notes.size() && k < kNamed; ++k) {
    const size_t i = static_cast<size_t>(notes[k]);
    list += "\r\n" + GetMessageText("ノート{1}「{2}」", std::to_string(notes[k] + 1), song.Words[i]);
  }
  if (notes.size() > kNamed) list += "\r\n" + GetMessageText("ほか{1}個", std::to_string(notes.size() - kNamed));
  return GetMessageText("次のノートの文字は保存すると「?」に置き換わります。{1}\\n\\nこのまま保存しますか？", list);
}

}  // namespace nesk
