// The suffix broker: a suffix put behind the first mora of each lyric, the
// leading "?" added or removed, and the list of offered suffixes.

#include "notetools/SuffixBroker.h"

#include <algorithm>

#include "notetools/ToolCommon.h"
#include "platform/text_util.h"
#include "services/StringMap.h"
#include "songdata/NoteData.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {

namespace {
// The suffixes offered before any are stored; the first entry stands for none.
const std::vector<std::string> kDesignList{"", "↑", "↓", "強", "弱", "1", "2", "3", "4", "5", "6"};
}

// Splits the lyric into a front part and a body, and shortens only the body. For "dir\a b" the
// front is "dir\a " and the body "b": the path and anything up to the last blank stay, and the
// suffix goes behind the body's mora.
std::string ApplySuffix(const std::string& lyric, const std::string& suffix, QuestionMode mode) {
  const std::string tail = suffix == "（なし）" ? std::string() : suffix;
  const size_t slash = lyric.rfind('\\');
  const std::string head = slash == std::string::npos ? std::string() : lyric.substr(0, slash + 1);
  const std::string rest = slash == std::string::npos ? lyric : lyric.substr(slash + 1);
  const size_t blank = rest.rfind(' ');
  const std::string front = head + (blank == std::string::npos ? std::string() : rest.substr(0, blank + 1));
  const std::string body = blank == std::string::npos ? rest : rest.substr(blank + 1);
  std::string base;
  std::string result;
  switch (mode) {
    case QuestionMode::Add:
      base = TrimBlanks(front + GetLyricMora(body));
      result = "?" + base;
      break;
    case QuestionMode::Remove:
      base = result = TrimBlanks(front + GetLyricMora(body));
      break;
    case QuestionMode::Keep:
      base = result = TrimBlanks(CutAfterFirstMora(lyric));
      break;
  }
  // Tested on base rather than result, so the added "?" cannot hide a rest. Rests and lyrics with
  // nothing left come back unchanged, without suffix or mark.
  if (base == "R" || base.empty()) return lyric;
  return result + tail;
}

void RunSuffixBroker(std::vector<std::string>& words, int32_t st, int32_t en, const std::string& suffix,
                     QuestionMode mode) {
  en = std::min<int32_t>(en, static_cast<int32_t>(words.size()) - 1);
  for (int32_t i = std::max<int32_t>(st, 0); i <= en; ++i)
    words[static_cast<size_t>(i)] = ApplySuffix(words[static_cast<size_t>(i)], suffix, mode);
}

SuffixBrokerModel::SuffixBrokerModel() : entries_(kDesignList) {}

std::string SuffixBrokerModel::Add(const std::string& text) {
  // A comma would split the entry in two on the next Load, since Save joins the list with commas.
  std::string message = RefusedCharacterMessage(text, ",=\t\r\n");
  if (!message.empty()) return message;
  // The search skips the first entry, which stands for no suffix. The constructor and Load both
  // put it there, and Add, Remove and Save rely on it being present.
  if (std::find(entries_.begin() + 1, entries_.end(), text) == entries_.end()) entries_.push_back(text);
  return {};
}

void SuffixBrokerModel::Remove(const std::string& text) {
  auto it = std::find(entries_.begin() + 1, entries_.end(), text);
  if (it != entries_.end()) entries_.erase(it);
}

void SuffixBrokerModel::Load() {
  clsIniFile file;
  file.setName("suffixbroker");
  // When the load gives 0 the present list stays. A loaded file without stored suffixes leaves
  // just the first entry.
  if (file.Load() == 0) return;
  entries_.assign(1, "");
  // The key keeps the spelling the settings files already have.
  const std::string value = file.Item("Surffixes");
  if (value.empty()) return;
  for (const std::string& s : SplitText(value, ",")) entries_.push_back(s);
}

void SuffixBrokerModel::Save() const {
  clsIniFile file;
  file.setName("suffixbroker");
  // Loaded first so that other settings in the file are carried over when it is written back.
  file.Load();
  file.setValue("Surffixes", JoinText(std::vector<std::string>(entries_.begin() + 1, entries_.end()), ","));
  file.Save();
}

}  // namespace nesk
