/*
 * Writes a song as a two-track MIDI file whose second track carries a sectioned text in "DM:" text
 * events, and reads such a file back into a song. Export builds the whole text first, converts it
 * to CP932 and cuts it into numbered chunks. Import gathers the chunks of one track, joins and
 * decodes them, and lets a line reader write the song's entries in place. That reader handles
 * sections in file order, so the event list must come before the events, and the events before
 * their lyric handles and pitch bends. The data text of each entry is filled in last, when all
 * sections have been read.
 */
#include "songdata/VsqFile.h"
#include "songdata/InputBounds.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "services/FileMessages.h"
#include "SmfEvents.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/SmfExport.h"
#include "songdata/SmfImport.h"
#include "songdata/SmfNoteTrack.h"
#include "platform/text_util.h"

namespace nesk {

namespace {

// Each entry is "," the kana, "[", its phonetic symbols and "]"; the first of
// several entries of one kana is the one found.
const char kPhonemeTable[] =
    R"(,あ[a],ぁ[h\ a],ぃ[h\ i],い[i],いぇ[j e],ぅ[h\ M],う[M],うぃ[w i],うぇ[w e],え[e],ぇ[h\ e],ぉ[h\ o],お[o],が[g a],か[k a],か゜[N a],ぎ[g' i],き[k' i],き゜[N' i],き゜ぇ[N' e],ぎゃ[g' a],きゃ[k' a],き゜ゃ[N' a],ぎゅ[g' M],きゅ[k' M],き゜ゅ[N' M],ぎょ[g' o],きょ[k' o],き゜ょ[N' o],ぐ[g M],く[k M],く゜[N M],げ[g e],け[k e],け゜[N e],ご[g o],こ[k o],こ゜[N o],ざ[dz a],さ[s a],じ[dZ i],し[S i],じぇ[dZ e],しぇ[S e],じゃ[dZ a],しゃ[S a],じゅ[dZ M],しゅ[S M],じょ[dZ o],しょ[S o],ず[dz M],す[s M],ずぃ[dz i],すぃ[s i],ぜ[dz e],せ[s e],ぞ[dz o],そ[s o],だ[d a],た[t a],ぢ[d i],ち[tS i],ちぇ[tS e],ちゃ[tS a],ちゅ[tS M],ちょ[tS o],づ[d M],つ[ts M],つぃ[ts i],で[d e],て[t e],でぃ[d' i],でゅ[d' M],ど[d o],と[t o],な[n a],に[J i],にぇ[J e],にゃ[J a],にゅ[J M],にょ[J o],ぬ[n M],ね[n e],の[n o],)"
    R"(ば[b a],は[h a],ぱ[p a],び[b' i],ひ[C i],ぴ[p' i],びぇ[b' e],ひぇ[C e],ぴぇ[p' e],びゃ[b' a],ひゃ[C a],ぴゃ[p' a],びゅ[b' M],ひゅ[C M],ぴゅ[p' M],びょ[b' o],ひょ[C o],ぴょ[p' o],ぶ[b M],ぷ[p M],ふ[p\ M],ふぁ[p\ a],ふぃ[p\' M],ふぇ[p\ e],ふぉ[p\ o],ふゅ[p\' M],べ[b e],へ[h e],ぺ[p e],ぼ[b o],ほ[h o],ぽ[p o],ま[m a],み[m' i],みぇ[m' e],みゃ[m' a],みゅ[m' M],みょ[m' o],む[m M],め[m e],も[m o],や[j a],ゆ[j M],よ[j o],ら[4 a],り[4' i],りゃ[4' a],りゅ[4' M],りょ[4' o],る[4 M],れ[4 e],ろ[4 o],わ[w a],を[w o],ん[N],ん[n],ん[N'],ん[N\],吸1[br1],吸2[br2],吸3[br3],吐1[br4],吐2[br5])";
// A text event holds at most 127 bytes: the prefix "DM:nnnn:" and 119 of text.
constexpr size_t kTextEventMax = 127;

// Pads with zeros but never cuts: 7 gives "0007", 12345 gives "12345".
std::string Digits4(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(n));
  return buf;
}

// Compares single bytes, so chars should hold ASCII characters only; the bytes of a multi-byte
// UTF-8 character never equal one of those.
std::string RemoveChars(std::string_view s, std::string_view chars) {
  std::string out;
  for (char c : s) {
    if (chars.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

void AppendLine(std::string& text, std::string_view line) {
  text += line;
  text += '\n';
}

// One loop fills three texts side by side: a is the event list, b the event sections, c the lyric
// handles. Joined in that order at the end, they give the sequence VsqTextReader depends on.
// Number 0 belongs to the singer event, so notes count from 1.
std::string VsqText(const NoteSequence& song) {
  std::string a, b, c;
  for (const char* line :
       {"[Common]", "Version=DSB301", "Name=メイン", "Color=181,162,123", "DynamicsMode=1",
        "PlayMode=1", "[Master]", "PreMeasure=1", "[Mixer]", "MasterFeder=0", "MasterPanpot=0",
        "MasterMute=0", "OutputMode=0", "Tracks=1", "Feder0=0", "Panpot0=0", "Mute0=0", "Solo0=0",
        "[EventList]", "0=ID#0000"}) {
    AppendLine(a, line);
  }
  for (const char* line : {"[ID#0000]", "Type=Singer", "IconHandle=h#0000"}) AppendLine(b, line);
  for (const char* line : {"[h#0000]", "IconID=$07010000", "IDS=Nesk", "Original=0", "Caption=",
                           "length=1", "Language=0", "Program=0"}) {
    AppendLine(c, line);
  }
  int64_t p = 1920;  // one bar of 4/4 before the song
  int64_t e = 1;
  for (size_t i = 0; i < song.Datas.size(); ++i) {
    // The song's arrays may differ in length here; a missing length counts as 0 and a missing word
    // as empty.
    const int32_t leng = i < song.Lengs.size() ? song.Lengs[i] : 0;
    const std::string word = i < song.Words.size() ? song.Words[i] : std::string();
    // A rest writes no event. It only moves p on, and e stays, so the numbers of the notes have no
    // gaps.
    if (!IsRestLyric(word)) {
      const int32_t note = i < song.Notes.size() ? song.Notes[i] : 0;
      AppendLine(a, std::to_string(p) + "=ID#" + Digits4(e));
      std::string dynamics = GetNoteDataField(song.Datas[i], kIntensity);
      if (dynamics.empty()) {
        dynamics = "100";
      } else if (Val(dynamics) > 127) {
        dynamics = "127";
      }
      AppendLine(b, "[ID#" + Digits4(e) + "]");
      AppendLine(b, "Type=Anote");
      AppendLine(b, "Length=" + DoubleText(leng / 4.0));
      // Widened to 64 bits so that adding 24 to a very large note number cannot overflow.
      // ReadEvent takes the 24 off again: note 36 is written as 60 and read back as 36.
      AppendLine(b, "Note#=" + std::to_string(int64_t{note} + 24));
      AppendLine(b, "Dynamics=" + dynamics);
      AppendLine(b, "PMBendDepth=10");
      AppendLine(b, "PMBendLength=5");
      AppendLine(b, "PMbPortamentoUse=0");
      AppendLine(b, "DEMdecGainRate=0");
      AppendLine(b, "DEMaccent=0");
      AppendLine(b, "LyricHandle=h#" + Digits4(e));
      AppendLine(c, "[h#" + Digits4(e) + "]");
      AppendLine(c, "L0=\"" + word + "\",\"" + KanaToPhoneme(word) + "\",0.000000,64,0,0");
      ++e;
    }
    // Four song units make one tick, and the position is brought to a whole tick after each entry,
    // while the Length line keeps the fraction. A length of 30 is 7.5 ticks, so 1920 becomes
    // 1927.5 and then 1928, the even neighbour.
    p = RoundHalfEven(static_cast<double>(p) + leng / 4.0);
  }
  AppendLine(a, std::to_string(p) + "=EOS");
  return a + b + c;
}

// Each event starts with its delta time, 0 for the track name, the start tempo and the 4/4 time
// signature. The song's tempo map follows these, and the end-of-track event must stay last.
SmfBuffer MasterTrack(float tempo, const NoteSequence& song) {
  SmfBuffer t;
  AppendByte(t, 0);
  AppendMetaText(t, 0x03, "Master Track");
  for (uint8_t byte : {0x00, 0xFF, 0x51, 0x03}) AppendByte(t, byte);
  AppendBE24(t, StartTempoMicros(tempo));
  for (uint8_t byte : {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}) AppendByte(t, byte);
  AppendSmfTempoMap(t, song);
  for (uint8_t byte : {0x00, 0xFF, 0x2F, 0x00}) AppendByte(t, byte);
  return t;
}

SmfBuffer VoiceTrack(const NoteSequence& song) {
  SmfBuffer t;
  AppendByte(t, 0);
  AppendMetaText(t, 0x03, "Voice1");
  // Converted before it is cut, because the limit of an event counts the bytes that land in the
  // file. A chunk may therefore end in the middle of a double-byte character.
  const std::string text = Utf8ToCp932(VsqText(song));
  size_t at = 0;
  for (int64_t chunk = 0; at < text.size(); ++chunk) {
    // The prefix holds at least four digits; a longer number leaves less room
    // for text, so that no event exceeds 127 bytes.
    const std::string prefix = "DM:" + Digits4(chunk) + ":";
    const size_t room = kTextEventMax - prefix.size();
    const size_t n = std::min(room, text.size() - at);
    for (uint8_t byte : {0x00, 0xFF, 0x01}) AppendByte(t, byte);
    // One byte is enough for the length, as MIDI's variable-length numbers take a single byte up
    // to 127.
    AppendByte(t, static_cast<uint8_t>(prefix.size() + n));
    AppendBytes(t, prefix);
    AppendBytes(t, std::string_view(text).substr(at, n));
    at += n;
  }
  // Each group of four bytes is a delta time of 0 followed by a control change on the first
  // channel; the last group is the end-of-track event.
  for (uint8_t byte : {0x00, 0xB0, 0x63, 0x60, 0x00, 0xB0, 0x62, 0x00, 0x00, 0xB0, 0x06, 0x00,
                       0x00, 0xB0, 0x26, 0x00, 0x00, 0xB0, 0x62, 0x01, 0x00, 0xB0, 0x06, 0x00,
                       0x00, 0xB0, 0x63, 0x35, 0x00, 0xB0, 0x62, 0x02, 0x00, 0xB0, 0x06, 0x00,
                       0x00, 0xFF, 0x2F, 0x00}) {
    AppendByte(t, byte);
  }
  return t;
}

// The text of a "DM:" event after its prefix ("DM:", the chunk number and
// ":"); a text without a well-formed prefix loses its first eight bytes.
std::string_view ChunkBody(std::string_view text) {
  size_t i = 3;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // Reaching index 7 means at least four digits were passed: for "DM:0012:abc" the scan stops at
  // the colon at 7 and the result is "abc".
  if (i >= 7 && i < text.size() && text[i] == ':') return text.substr(i + 1);
  // The minimum keeps substr from throwing when the text is shorter than eight bytes.
  return text.substr(std::min<size_t>(8, text.size()));
}

using Record = std::vector<std::string>;  // nine fields, see ImportVsq

// These fields share the record with the note data fields (kIntensity, kPitchList, kNoteOptions).
// ReadEvent stores bend depth, start tick and tempo in them for ReadPitchBends to use.
enum RecordField { kRecDepth = 6, kRecTick = 7, kRecTempo = 8, kRecFields = 9 };

// Reads the joined text in one forward pass and writes entries straight into the song. It holds
// references to the tempo list and the song, so both must outlive it, and the tempo list must not
// be empty because the constructor reads its first item.
class VsqTextReader {
 public:
  VsqTextReader(std::vector<std::string> lines, int16_t division, const SmfTempoList& tempos,
                NoteSequence& song)
      : lines_(std::move(lines)), division_(division), tempos_(tempos), song_(song) {
    t_ = TempoOfMicros(tempos_[0].micros);
  }

  // Each section reader returns the first line it did not consume, which always lies past the
  // section's heading, so the loop cannot stall. Lines of other sections are passed over one by
  // one. The result is the number of entries kept.
  int32_t Run() {
    size_t li = 0;
    while (li < lines_.size()) {
      const std::string& line = lines_[li];
      if (line == "[EventList]") {
        li = ReadEventList(li + 1);
      } else if (line.rfind("[ID#", 0) == 0) {
        li = ReadEvent(li);
      } else if (line.rfind("[h#", 0) == 0) {
        li = ReadHandle(li);
      } else if (line == "[PitchBendBPList]") {
        li = ReadPitchBends(li + 1);
      } else {
        ++li;
      }
    }
    return count_;
  }

  // The records of the entries written, joined by TAB (an entry without a
  // record gets an empty text).
  std::string Data(size_t i) const {
    if (i >= records_.size() || !records_[i]) return {};
    return JoinText(*records_[i], "\t");
  }

 private:
  // A section's body is the run of lines holding "="; the first line without one ends it for all
  // the section readers below.
  static bool HasEquals(const std::string& line) { return line.find('=') != std::string::npos; }
  static double TickOf(const std::string& line) { return Val(line.substr(0, line.find('='))); }
  static std::string ValueOf(const std::string& line) {
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
  }

  // A quarter note is 1920 song units, whatever the file's division: at 480 ticks per quarter, 120
  // ticks become 480 units.
  int32_t UnitsOfTicks(double ticks) const {
    return ClampTo<int32_t>(RoundHalfEven(ticks * 1920 / division_));
  }

  // Files each line's position under its value, so "1920=ID#0001" is found by "ID#0001". Positions
  // are added in rising order, which the binary search in ReadEvent needs. The closing EOS line is
  // stored too and serves as the next event of the last note.
  size_t ReadEventList(size_t li) {
    for (; li < lines_.size() && HasEquals(lines_[li]); ++li) {
      eventIndex_[ValueOf(lines_[li])].push_back(events_.size());
      events_.push_back(lines_[li]);
    }
    return li;
  }

  void SetRecord(size_t i, const Record& record) {
    if (records_.size() <= i) records_.resize(i + 1);
    records_[i] = record;
  }

  // Only Words is measured, so the four arrays must have equal lengths beforehand; ImportVsq sees
  // to that before the reader starts.
  void EnsureEntry(size_t i) {
    if (song_.Words.size() <= i) {
      song_.Notes.resize(i + 1);
      song_.Lengs.resize(i + 1);
      song_.Words.resize(i + 1);
      song_.Datas.resize(i + 1);
    }
  }

  // Turns one event section into one song entry, plus a rest when time is left before the next
  // event. The event list must have been read, since an id not found there is skipped.
  size_t ReadEvent(size_t li) {
    // Takes "ID#0001" out of "[ID#0001]".
    const std::string id = lines_[li].substr(1, 7);
    ++li;
    // The event's line in the event list, from the last one found on.
    auto found = eventIndex_.find(id);
    if (found == eventIndex_.end()) return li;
    // Finds the first listing at or after the last match, so matching only moves forward. With the
    // last match at position 5, an id listed only at position 3 is skipped.
    auto pos = std::lower_bound(found->second.begin(), found->second.end(), eventSearch_);
    if (pos == found->second.end()) return li;
    const size_t j = *pos;
    eventSearch_ = j;
    const double tick = TickOf(events_[j]);
    const bool hasNext = j + 1 < events_.size();
    // Units from this event's start to the next one's. The -1 stands for no next event, and any
    // negative value leaves the length as read.
    const int64_t gapUnits = hasNext ? UnitsOfTicks(TickOf(events_[j + 1]) - tick) : -1;
    // Moves to the last tempo change at or before this event. The index never goes back, so this
    // counts on tempo changes and events in rising tick order.
    while (tempoIndex_ + 1 < tempos_.size() &&
           static_cast<double>(tempos_[tempoIndex_ + 1].tick) <= tick) {
      ++tempoIndex_;
      t_ = TempoOfMicros(tempos_[tempoIndex_].micros);
    }

    // When the previous event left nothing of at least one unit, count_ has not moved and its
    // entry is reused here.
    const size_t n = static_cast<size_t>(count_);
    EnsureEntry(n);
    // An entry written over starts empty, so nothing of an earlier song or an
    // earlier event is left in it.
    song_.Notes[n] = 0;
    song_.Lengs[n] = 0;
    song_.Words[n].clear();
    song_.Datas[n].clear();
    handlesDirty_ = true;
    Record record(kRecFields);
    record[kRecTick] = DoubleText(tick);
    record[kRecTempo] = FloatText(t_);
    double lengthTicks = 0;
    for (; li < lines_.size() && HasEquals(lines_[li]); ++li) {
      const std::string& line = lines_[li];
      const size_t eq = line.find('=');
      const std::string key = line.substr(0, eq);
      const std::string value = line.substr(eq + 1);
      if (key == "Type") {
        // Events other than notes, such as the singer, become rests. In a file written by VsqText
        // at 480 ticks per quarter, the singer at tick 0 has no length and the next event comes at
        // 1920 or later, so a rest of at least 7680 units follows it.
        if (value != "Anote") {
          song_.Words[n] = "R";
          song_.Notes[n] = 36;
        }
      } else if (key == "Length") {
        lengthTicks = Val(value);
        song_.Lengs[n] = UnitsOfTicks(lengthTicks);
      } else if (key == "Note#") {
        song_.Notes[n] = ClampTo<int32_t>(RoundHalfEven(Val(value) - 24));
      } else if (key == "Dynamics") {
        record[kIntensity] = value;
      } else if (key == "LyricHandle") {
        // The word holds the handle's name, such as "h#0001", until ReadHandle replaces it with
        // the lyric.
        song_.Words[n] = LineSafeText(value);
      } else if (key == "PMBendDepth") {
        record[kRecDepth] = value;
      }
    }
    SetRecord(n, record);

    // The time up to the next event: a gap of 40 units or more becomes a rest
    // of its own, a shorter one is dropped, and an event reaching past the
    // next one is cut where that one starts.
    int64_t gap = gapUnits;
    bool restFollows = false;
    // At 480 ticks per quarter, take a note at tick 1920 with length 480, which is 1920 units. A
    // next event at 2410 leaves 40 units and makes a rest; one at 2409 leaves 36, which are
    // dropped; one at 2280 gives -480 and cuts the note to 1440.
    if (gap >= 0) {
      gap -= song_.Lengs[n];
      if (gap >= 40) {
        restFollows = true;
      } else if (gap < 0) {
        song_.Lengs[n] = ClampTo<int32_t>(int64_t{song_.Lengs[n]} + gap);
      }
    }
    // A tempo change at this event goes on the event's own entry, unless the
    // entry is to be written over by the next event.
    if ((song_.Lengs[n] >= 1 || restFollows) && t_ != lastTempo_) {
      record[kNoteOptions] = "tempo=" + FormatNumber(t_, "0.00");
      lastTempo_ = t_;
      // SetRecord stores a copy, so the record must be stored again after the tempo is added.
      SetRecord(n, record);
    }
    if (restFollows) {
      ++count_;
      const size_t r = static_cast<size_t>(count_);
      EnsureEntry(r);
      song_.Words[r] = "R";
      song_.Lengs[r] = ClampTo<int32_t>(gap);
      song_.Notes[r] = 36;
      song_.Datas[r].clear();
      // The rest starts where the event ends, so the event keeps its own
      // pitch-bend points.
      Record rest = record;
      // Cleared so that the tempo change is not repeated on the rest.
      rest[kNoteOptions].clear();
      rest[kRecTick] = DoubleText(tick + lengthTicks);
      SetRecord(r, rest);
    }
    // An entry shorter than one unit is not counted, so the next event writes over it. A rest
    // added above has at least 40 units and is always counted.
    if (song_.Lengs[static_cast<size_t>(count_)] >= 1) ++count_;
    return li;
  }

  // Maps each word to the entries holding it, in rising order. It is rebuilt only after ReadEvent
  // has changed words, so a run of handle sections shares one index.
  void IndexHandles() {
    handles_.clear();
    for (size_t j = 0; j < song_.Words.size(); ++j) handles_[song_.Words[j]].push_back(j);
    handlesDirty_ = false;
  }

  // Replaces the handle name in the waiting entries by the lyric from the section's L0 line. The
  // events must have been read, as a name no entry holds is ignored.
  size_t ReadHandle(size_t li) {
    const std::string h = lines_[li].substr(1, 6);
    ++li;
    for (; li < lines_.size() && HasEquals(lines_[li]); ++li) {
      const std::string& line = lines_[li];
      if (line.substr(0, line.find('=')) != "L0") continue;
      if (handlesDirty_) IndexHandles();
      std::vector<std::string> parts = SplitText(ValueOf(line), ",");
      std::string lyric = TrimBlanks(RemoveChars(parts[0], "\""));
      // A lyric containing a NUL byte gives way to the second field, the phonetic symbols, without
      // quotes and blanks: "k a" becomes "ka".
      if (lyric.find('\0') != std::string::npos) {
        lyric = parts.size() > 1 ? RemoveChars(parts[1], "\" ") : std::string();
      }
      auto found = handles_.find(h);
      if (found == handles_.end()) continue;
      // The list is taken out of the index first, because the loop inserts into the index and may
      // do so under this very key.
      std::vector<size_t> entries = std::move(found->second);
      handles_.erase(found);
      std::vector<size_t> kept;
      for (size_t j : entries) {
        // Entries before the last one given a lyric keep their word and go back under the handle's
        // name. Rising order matters here: handleSearch_ grows with each entry and must not shut
        // out later ones of the same list.
        if (j < handleSearch_) {
          kept.push_back(j);
          continue;
        }
        handleSearch_ = j;
        song_.Words[j] = LineSafeText(lyric);
        handles_[lyric].push_back(j);
      }
      if (!kept.empty()) {
        std::vector<size_t>& back = handles_[h];
        back.insert(back.end(), kept.begin(), kept.end());
        std::sort(back.begin(), back.end());
      }
      auto same = handles_.find(lyric);
      if (same != handles_.end()) std::sort(same->second.begin(), same->second.end());
    }
    return li;
  }

  // Hands the bend points to the entries in a single pass. pos is not reset between entries, so
  // the points are expected in rising tick order. An entry takes the points from its own start up
  // to the start of the next; the last entry takes all that remain, without a tick test.
  size_t ReadPitchBends(size_t li) {
    const size_t end = [&] {
      size_t e = li;
      while (e < lines_.size() && HasEquals(lines_[e])) ++e;
      return e;
    }();
    // records_ can reach one entry past count_, left by a final event too short to be kept; the
    // minimum leaves that one out.
    const size_t entries = std::min(static_cast<size_t>(count_), records_.size());
    size_t pos = li;
    for (size_t j = 0; j < entries; ++j) {
      if (!records_[j]) continue;
      Record& record = *records_[j];
      const double start = Val(record[kRecTick]);
      const bool last = j + 1 >= entries;
      const double next = last || !records_[j + 1] ? -1 : Val((*records_[j + 1])[kRecTick]);
      std::string collected;
      for (; pos < end; ++pos) {
        const double tick = TickOf(lines_[pos]);
        if (!last) {
          if (tick < start) continue;
          // The point is left unconsumed, so the following entry can take it.
          if (tick >= next) break;
        }
        if (!collected.empty()) collected += ",";
        // Points are stored relative to the entry: one at tick 1950 in an entry starting at 1920
        // gets the offset 30.
        collected += DoubleText(tick - start) + " " + ValueOf(lines_[pos]);
      }
      const double depth = Val(record[kRecDepth]);
      // With a depth of 0 the points are consumed but no pitch list is made.
      if (depth != 0 && !collected.empty()) {
        record[kPitchList] =
            ParsePitchTextWithin(collected, division_, ClampTo<int16_t>(RoundHalfEven(depth)),
                                 static_cast<float>(Val(record[kRecTempo])), pointBudget_);
      }
    }
    return end;
  }

  std::vector<std::string> lines_;
  const int16_t division_;
  const SmfTempoList& tempos_;
  NoteSequence& song_;

  // The event list's lines in file order; eventIndex_ and eventSearch_ refer to positions in it.
  std::vector<std::string> events_;
  std::unordered_map<std::string, std::vector<size_t>> eventIndex_;
  size_t eventSearch_ = 0;
  std::unordered_map<std::string, std::vector<size_t>> handles_;
  bool handlesDirty_ = true;
  size_t handleSearch_ = 0;
  size_t tempoIndex_ = 0;
  float t_ = 120;
  // Starts at 0, which differs from any real tempo, so the first entry kept receives a tempo
  // option.
  float lastTempo_ = 0;
  // Both the number of entries kept and the index of the entry to write next.
  int32_t count_ = 0;
  std::vector<std::optional<Record>> records_;
  // One budget handed to the pitch parser for all entries, not a fresh one for each.
  int64_t pointBudget_ = kPitchPointBudget;
};

}  // namespace

// The comma and bracket around the lyric make it match a whole entry: "か" is looked up as ",か["
// and gives "k a", without hitting "か゜". A lyric not in the table gives "a".
std::string KanaToPhoneme(std::string_view lyric) {
  const std::string_view table(kPhonemeTable);
  const std::string key = "," + std::string(lyric) + "[";
  size_t at = table.find(key);
  if (at == std::string_view::npos) return "a";
  size_t start = at + key.size();
  size_t close = table.find(']', start);
  return std::string(table.substr(start, close - start));
}

// A song without words gives an empty buffer, which ExportVsq takes as nothing to write. The
// header announces two tracks, so exactly two chunks must follow.
SmfBuffer BuildVsq(float tempo, const NoteSequence& song) {
  SmfBuffer file;
  if (song.Words.empty()) return file;
  AppendSmfHeader(file, 2);
  AppendTrackChunk(file, MasterTrack(tempo, song));
  AppendTrackChunk(file, VoiceTrack(song));
  return file;
}

void ExportVsq(float tempo, const NoteSequence& song, std::string_view path) {
  SmfBuffer file = BuildVsq(tempo, song);
  if (file.empty()) return;
  std::string error;
  if (!WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                       &error)) {
    throw std::runtime_error(CannotWriteText(path, error));
  }
}

// Returns the number of entries, 0 for a file whose tracks cannot be read, or -1 when the header
// cannot be read, in which case song, tempo and track keep their values.
int32_t ImportVsq(std::string_view path, float& tempo, NoteSequence& song, int16_t& track) {
  SmfReader file(ReadMidiFileBytes(path));
  SmfHeader header;
  if (!ReadSmfHeader(file, header)) return -1;
  SmfTempoList tempos;
  std::vector<std::string> texts;
  std::string name;
  // A file whose tracks cannot be read gives an empty song.
  if (ReadSmfTrack(file, tempos, texts, name, true) == -1 || file.AtEnd()) {
    CutSong(song, 0);
    return 0;
  }
  // Tracks count from 1 and the first is the master track, so a request below 2 or beyond the
  // file's tracks falls back to 2, and the caller sees the change.
  if (track < 2 || track > header.tracks) track = 2;
  if (!tempos.empty()) tempo = TempoOfMicros(tempos[0].micros);
  for (int n = 2; n <= track; ++n) {
    // Tracks can only be read one after another; clearing here leaves just the texts of the chosen
    // one.
    texts.clear();
    if (ReadSmfTrack(file, tempos, texts, name, true) == -1) {
      CutSong(song, 0);
      return 0;
    }
  }
  // VsqTextReader reads the first tempo in its constructor, so an empty list has to stop here.
  if (tempos.empty()) throw std::runtime_error("no tempo event before the VSQ voice track");

  // The chunks are joined as bytes before they are decoded, so that a
  // double-byte character cut between two chunks survives.
  std::string bytes;
  for (const std::string& text : texts) {
    if (text.rfind("DM:", 0) == 0) bytes += ChunkBody(text);
  }
  song.EqualizeArrays();  // entries are written over in place
  VsqTextReader reader(SplitText(Cp932ToUtf8(bytes), "\n"), header.division, tempos, song);
  const int32_t count = reader.Run();
  // Drops what is left of the earlier song behind the entries just written.
  CutSong(song, count);

  const EditorSettingsData& s = EditorSettings();
  float running = tempo;
  for (int32_t i = 0; i < count; ++i) {
    std::string& data = song.Datas[static_cast<size_t>(i)];
    // Fetched only after Run, since a pitch-bend section can still change the records of events
    // read before it.
    data = reader.Data(static_cast<size_t>(i));
    const float previous = running;
    const std::string own = GetNoteOption(data, "tempo");
    if (!own.empty()) running = static_cast<float>(Val(own));
    // Rests get no defaults, but their tempo option has been taken into running above, so the next
    // note sees the right previous tempo.
    if (IsRestLyric(song.Words[static_cast<size_t>(i)])) continue;
    if (s.Mode2) {
      SetImportedPortamento(song, i, previous, running);
      if (song.Lengs[static_cast<size_t>(i)] > s.Mode2VBRExclude) {
        SetNoteOption(data, "VBR", s.Mode2VBR);
      }
    }
    if (!s.DefaultEnv.empty()) SetNoteOption(data, "env", s.DefaultEnv);
    SetVolumeModFlags(data, s.DefaultVolume, s.DefaultModulation, s.DefaultFlags);
  }
  return count;
}

}  // namespace nesk
