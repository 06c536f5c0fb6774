/*
 * Reduces lyrics to their first mora and uses that to find matching voice bank aliases; it also
 * finds the cached wave file of a note. GetLyricMora and CutAfterFirstMora split a lyric with the
 * same helpers, but the second keeps the prefix in its result. ListAliasesOfMora compares the mora
 * of a lyric with those of the voice table's entries. FindCachedRender tries up to three names for
 * the note and returns the first file found.
 */
#include "songdata/VoiceBankLyrics.h"

#include <algorithm>

#include "songdata/VoiceBankText.h"
#include "services/Instance.h"
#include "services/NoteNames.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "platform/text_util.h"

namespace nesk {
namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// These belong to the character before them, so they never end a mora early.
constexpr std::string_view kSmallKana[] = {"ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "ゃ", "ゅ", "ょ",
                                           "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ"};
constexpr std::string_view kVoicingMarks[] = {"゜", "゛"};

bool IsOneOf(std::string_view c, const std::string_view* set, size_t n) {
  return std::find(set, set + n, c) != set + n;
}
bool IsSmallKana(std::string_view c) { return IsOneOf(c, kSmallKana, std::size(kSmallKana)); }
bool IsVoicingMark(std::string_view c) { return IsOneOf(c, kVoicingMarks, std::size(kVoicingMarks)); }

// The first mora of a text whose prefixes are already dropped.
std::string MoraOf(std::string_view s) {
  // At most three characters matter. "きゃく" gives "きゃ", and "う゛ぁ" stays whole because a voicing
  // mark may be followed by a small kana. Unused slots stay empty and match neither set.
  std::string_view c[3];
  size_t i = 0;
  for (auto& ch : c) {
    if (i >= s.size()) break;
    size_t n = Utf8CharLength(s, i);
    ch = s.substr(i, n);
    i += n;
  }
  std::string mora(c[0]);
  if (!c[1].empty() && (IsSmallKana(c[1]) || IsVoicingMark(c[1]))) {
    mora += c[1];
    if (IsSmallKana(c[2])) mora += c[2];
  }
  return mora;
}

// Splits off the folder part (through the last backslash) and the part
// through the last blank; returns what remains.
std::string_view DropFolderAndBlank(std::string_view s, std::string* dropped) {
  // For "VCV\a か" the dropped part is "VCV\a " and "か" is returned. The result is a view into the
  // argument, so that text must stay alive.
  size_t p = s.rfind('\\');
  if (p != std::string_view::npos) {
    if (dropped) *dropped += s.substr(0, p + 1);
    s.remove_prefix(p + 1);
  }
  p = s.rfind(' ');
  if (p != std::string_view::npos) {
    if (dropped) *dropped += s.substr(0, p + 1);
    s.remove_prefix(p + 1);
  }
  return s;
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters are left alone.
std::string LowerAscii(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return s;
}

// The text to remove must not be empty, or the loop would never end.
std::string RemoveAll(std::string s, std::string_view what) {
  size_t p = 0;
  while ((p = s.find(what, p)) != std::string::npos) s.erase(p, what.size());
  return s;
}

// The first file of the folder named head + anything + ".wav".
std::string FirstMatch(const std::string& folder, const std::string& head) {
  for (const std::string& f : voicebank::ListFiles(folder)) {
    // The size test keeps the head and ".wav" from overlapping in a short name.
    if (f.size() >= head.size() + 4 && StartsWith(f, head) && EndsWith(f, ".wav")) return f;
  }
  return {};
}

}  // namespace

// A question mark is skipped both at the very start and after the folder and blank parts: "?a か"
// gives "か".
std::string GetLyricMora(std::string_view lyric) {
  std::string_view s = lyric;
  if (StartsWith(s, "?")) s.remove_prefix(1);
  s = DropFolderAndBlank(s, nullptr);
  if (StartsWith(s, "?")) s.remove_prefix(1);
  return MoraOf(s);
}

// "?a かき" becomes "?a か": the prefix is kept and the text after the first mora is cut.
std::string CutAfterFirstMora(std::string_view lyric) {
  std::string kept;
  std::string_view s = lyric;
  if (StartsWith(s, "?")) {
    kept = "?";
    s.remove_prefix(1);
  }
  s = DropFolderAndBlank(s, &kept);
  return kept + MoraOf(s);
}

std::vector<std::string> ListAliasesOfMora(std::string_view lyric) {
  std::vector<std::string> out;
  const std::string mora = GetLyricMora(lyric);
  // An empty mora would otherwise match every entry without an alias.
  if (mora.empty()) return out;
  for (const std::string& entry : CurrentOtoTable().Entries()) {
    std::vector<std::string> f = SplitText(entry, "\t");
    // Guarantees that both fields exist, even for a line without a tab.
    f.resize(2);
    if (GetLyricMora(f[1]) == mora) {
      out.push_back(f[1]);
      continue;
    }
    const size_t cut = f[0].rfind('\\');
    const std::string file = cut == std::string::npos ? f[0] : f[0].substr(cut + 1);
    // The alias did not match but the file name did, so the file name is listed with its folder.
    // Lowering the case first lets ".WAV" be removed as well.
    if (GetLyricMora(file) == mora) out.push_back(RemoveAll(LowerAscii(f[0]), ".wav"));
  }
  return out;
}

// Replaces characters that would be read as folders or wildcards: "sub\か.wav" becomes "sub_か.wav".
std::string CacheSampleName(std::string_view sample) {
  std::string out(sample);
  for (char& c : out) {
    if (c == '\\' || c == '/' || c == '*' || c == '?') c = '_';
  }
  return out;
}

// Tries the lyric itself, then the sample found for it, then the sample found after the prefix map
// is applied for this pitch. Returns the full path, or an empty text when none of them is cached.
std::string FindCachedRender(std::string_view cacheFolder, int32_t noteIndex, std::string_view lyric,
                             int32_t noteNum) {
  const std::string folder =
      cacheFolder.empty() ? TempDir() + "\\temp.cache" : std::string(cacheFolder);
  std::string word(lyric);
  if (StartsWith(word, "?")) word.erase(0, 1);
  const std::string noteName = NoteNumToName(noteNum);
  const std::string index = std::to_string(noteIndex);
  auto look = [&](const std::string& name) -> std::string {
    // File names begin like "12_か_C4_". The underscore after the index keeps note 1 from matching
    // files of note 12.
    const std::string found = FirstMatch(folder, index + "_" + name + "_" + noteName + "_");
    return found.empty() ? std::string() : folder + "\\" + found;
  };
  std::string hit = look(word);
  if (!hit.empty()) return hit;
  std::string sample = word;
  FindOtoEntry(sample);
  hit = look(CacheSampleName(sample));
  if (!hit.empty()) return hit;
  // Starts again from the lyric, not from the sample name of the second try.
  std::string mapped = ApplyPrefixMap(noteNum, word);
  FindOtoEntry(mapped);
  return look(CacheSampleName(mapped));
}

}  // namespace nesk
