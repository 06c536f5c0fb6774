#include "songdata/SavedText.h"

#include <algorithm>

#include "platform/text_codec.h"
#include "services/Messages.h"

namespace nesk {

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
    bool word = true, data = true;
    Utf8ToCp932(song.Words[i], &word);
    Utf8ToCp932(song.Datas[i], &data);
    if (!word || !data) notes.push_back(static_cast<int32_t>(i));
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
