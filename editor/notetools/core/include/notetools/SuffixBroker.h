// The suffix broker: one suffix behind the first mora of each selected lyric,
// adding or removing the leading "?", and the list of offered suffixes kept
// in the settings file "suffixbroker".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nesk {

enum class QuestionMode { Keep, Add, Remove };  // cboQu: "", "+?", "-?"

// The lyric with its suffix replaced ("（なし）" means no suffix); "R" and
// lyrics that come out empty stay as they are.
std::string ApplySuffix(const std::string& lyric, const std::string& suffix, QuestionMode mode);
void RunSuffixBroker(std::vector<std::string>& words, int32_t st, int32_t en, const std::string& suffix,
                     QuestionMode mode);

class SuffixBrokerModel {
 public:
  SuffixBrokerModel();
  // The list of cboSurffix: an empty entry, then the offered suffixes.
  const std::vector<std::string>& Entries() const { return entries_; }
  // "+": a message (and nothing added) when the text holds a character the
  // stored list cannot hold.
  std::string Add(const std::string& text);
  void Remove(const std::string& text);
  void Load();
  void Save() const;

 private:
  std::vector<std::string> entries_;
};

}  // namespace nesk
