/*
 * Builds a two-track MIDI file from a note sequence and writes it to disk. BuildSmf joins a
 * control track (tempo, time signature, setting lines, tempo map) and a voice track (lyrics,
 * notes, pitch bends); ExportSmf saves the result. The flavour decides how a lyric travels: as a
 * program change for "TM", as controller 10 for "AQ", and otherwise as a lyric event with text
 * events for the note's other fields. The two lyric tables are shared state that VoiceTrack
 * reloads before it looks anything up. Note lengths are divided by 4 to get ticks.
 */
#include "songdata/SmfExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/text_codec.h"
#include "songdata/NoteData.h"
#include "platform/text_util.h"

namespace nesk {

namespace {

// Warns readers of the file that the format may change or be dropped without notice. VoiceTrack
// writes it right after the track name.
const char kNotice[] =
    "このファイル形式は予告無く変更・廃止される可能性があります。\n"
    "対応プログラムを作成する場合はそのリスクを覚悟の上作成してください。";

// Empty until the matching load function runs; a lookup in an empty table gives code 0.
std::vector<std::string> g_songTmTable;
std::vector<std::string> g_aquesToneTable;

// An unreadable file gives an empty table and no error, so the lookups that follow return 0.
std::vector<std::string> LoadTable(const char* name) {
  std::string text;
  if (!ReadCp932File(ProgramFolder() + "\\" + name, text)) return {};
  std::vector<std::string> lines = SplitText(text, "\n");
  for (std::string& line : lines) {
    // With a CRLF file the carriage return would stay on the last field of the row, and a lyric
    // would then fail to match it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

// Takes the last row whose third field is a prefix of the lyric, so later rows win over earlier
// ones. With rows for "か" and then "かん", the lyric "かんa" gets the code of "かん". An empty third
// field matches any lyric. Returns 0 when nothing matches.
uint8_t CodeOfLyric(const std::vector<std::string>& table, std::string_view lyric) {
  for (size_t i = table.size(); i-- > 0;) {
    std::vector<std::string> fields = SplitText(table[i], "\t");
    if (fields.size() < 3) continue;
    if (lyric.substr(0, fields[2].size()) != fields[2]) continue;
    int64_t code = RoundHalfEven(Val(fields[0]));
    // The code goes out as a single byte, so a matched row outside 0 to 255 stops the export with
    // an exception instead of being cut to eight bits.
    if (code < 0 || code > 255) {
      throw std::runtime_error("lyric table code out of range: " + fields[0]);
    }
    return static_cast<uint8_t>(code);
  }
  return 0;
}

std::string RemoveAll(std::string_view text, char c) {
  std::string out;
  for (char ch : text) {
    if (ch != c) out.push_back(ch);
  }
  return out;
}

// Four is the least width, not a limit: 7 gives "0007" and 12345 stays "12345".
std::string FourDigits(size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04zu", i);
  return buf;
}

// Returns a reference, so the fallback must outlive the result; VoiceTrack passes statics for this
// reason. It lets the other arrays be shorter than Lengs.
template <typename T>
const T& EntryOr(const std::vector<T>& v, size_t i, const T& fallback) {
  return i < v.size() ? v[i] : fallback;
}

// A channel message with delta 0.
void AppendEvent(SmfBuffer& t, std::initializer_list<uint8_t> bytes) {
  AppendByte(t, 0);
  for (uint8_t b : bytes) AppendByte(t, b);
}

// The pitch-bend events of one note (points every 5 ticks from the one that
// follows the pre-utterance, then back to centre), ending with the note off.
void AppendNoteBends(SmfBuffer& t, std::string_view pre, std::string_view pitchList, float tempo,
                     int64_t v, uint8_t key) {
  // Here v is the number of ticks left until the note off. What each delta uses is taken from v,
  // so the deltas add up to the note length. With v = 12 and two points from k = 0 they are 0, 5,
  // 5 (back to centre) and 2 (note off).
  std::vector<std::string> items = SplitText(pitchList, " ");
  int64_t k = 0;
  if (tempo > 0) {
    // One point lasts 1/96 of a beat, rounded to whole samples at 44100 Hz. At tempo 120 that is
    // 229.69, so 230 samples or about 5.215 ms, and a pre-utterance of 50 ms skips to point 10.
    double step = std::floor(static_cast<double>(60.0f / 96.0f / tempo) * 44100.0 + 0.5);
    float d = static_cast<float>(step / 44100.0 * 1000.0);
    if (d > 0) k = RoundHalfEven(Val(pre) / static_cast<double>(d));
  }
  // A negative pre-utterance (or a tempo that gives no step) starts with the
  // first point.
  if (k < 0) k = 0;
  const int64_t last = static_cast<int64_t>(items.size()) - 1;
  bool centred = false;
  while (true) {
    if (k > last) {
      if (v > 5) {
        AppendVarLen(t, 5);
        AppendByte(t, 0xE0);
        Append14Bit(t, 8192);
        v -= 5;
        centred = true;
      }
      break;
    }
    // Too little is left for another 5-tick step; the centring event below uses up the remaining
    // ticks.
    if (v <= 5) break;
    // Point 0 falls on the note on itself, so it takes no time from the note.
    if (k == 0) {
      AppendVarLen(t, 0);
    } else {
      AppendVarLen(t, 5);
      v -= 5;
    }
    AppendByte(t, 0xE0);
    // Maps 0 to the centre 8192 and 1000 to 16383, the top of the 14-bit range. The clamp holds
    // larger values inside that range.
    double value = Val(items[static_cast<size_t>(k)]) * 8.191 + 8192;
    Append14Bit(t, static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), 0, 16383)));
    ++k;
  }
  // The bend must return to centre before the note off, or the next note would start out of tune.
  if (!centred) {
    AppendVarLen(t, v);
    AppendByte(t, 0xE0);
    Append14Bit(t, 8192);
    v = 0;
  }
  AppendVarLen(t, v);
  AppendByte(t, 0x80);
  AppendByte(t, key);
  AppendByte(t, 0);
}

// Everything before the tempo map has delta 0 and so sits at tick 0. The start tempo comes ahead
// of the map because ImportSmf takes the first tempo it meets as the song's tempo.
SmfBuffer ControlTrack(float tempo, const std::vector<std::string>& settingLines,
                       const NoteSequence& song) {
  SmfBuffer t;
  AppendByte(t, 0);
  AppendMetaText(t, 0x03, "Control");
  AppendEvent(t, {0xFF, 0x51, 0x03});
  AppendBE24(t, StartTempoMicros(tempo));
  // Time signature 4/4, with 24 clocks per metronome click and eight 32nd notes per quarter note.
  AppendEvent(t, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
  AppendByte(t, 0);
  AppendMetaText(t, 0x06, "Setup");
  AppendByte(t, 0);
  AppendMetaText(t, 0x01, "Settings");
  for (const std::string& line : settingLines) {
    AppendByte(t, 0);
    AppendMetaText(t, 0x01, line);
  }
  // Must stay last before the end event, since its deltas move the track's time forward.
  AppendSmfTempoMap(t, song);
  AppendEvent(t, {0xFF, 0x2F, 0x00});
  return t;
}

// Rests write no event; their ticks gather in pending and become the delta of the next event. Each
// flavour branch writes pending before the note on, which is why the note on can use delta 0.
SmfBuffer VoiceTrack(float tempo, const NoteSequence& song, std::string_view flavour) {
  static const std::string kEmpty;
  static const int32_t kZero = 0;
  SmfBuffer t;
  AppendByte(t, 0);
  AppendMetaText(t, 0x03, "Voice A");
  AppendByte(t, 0);
  AppendMetaText(t, 0x01, kNotice);
  // Controllers 101 and 100 at 0 select the bend range, and controllers 6 and 38 then set it. A
  // range of 10 semitones makes 1000 cents full scale, which fits the factor 8.191 in
  // AppendNoteBends.
  AppendEvent(t, {0xB0, 0x65, 0x00});
  AppendEvent(t, {0xB0, 0x64, 0x00});
  AppendEvent(t, {0xB0, 0x06, static_cast<uint8_t>(flavour == "AQ" ? 80 : 10)});
  AppendEvent(t, {0xB0, 0x26, 0x00});
  if (flavour == "TM") {
    // Bank select has to come before the program changes it applies to.
    AppendEvent(t, {0xB0, 0x00, 0x32});
    AppendEvent(t, {0xB0, 0x20, 0x00});
    LoadSongTmTable();
  } else if (flavour == "AQ") {
    LoadAquesToneTable();
  }

  int64_t pending = 0;  // ticks since the last event written
  float runningTempo = tempo;
  auto writePending = [&] {
    AppendVarLen(t, pending);
    pending = 0;
  };
  for (size_t i = 0; i < song.Lengs.size(); ++i) {
    const int32_t leng = song.Lengs[i];
    const std::string& word = EntryOr(song.Words, i, kEmpty);
    const std::string& data = EntryOr(song.Datas, i, kEmpty);
    const int32_t note = EntryOr(song.Notes, i, kZero);
    std::vector<std::string> c = SplitText(data, "\t");
    // Makes the field indexes below valid even when the note's data is short or empty.
    c.resize(std::max<size_t>(c.size(), kNoteDataFieldCount));
    // An empty or zero intensity counts as 100.
    if (Val(c[kIntensity]) == 0) c[kIntensity] = "100";

    if (IsRestLyric(word)) {
      pending += leng / 4;
      continue;
    }
    size_t tempoAt = data.find("tempo=");
    // Stays in force for later notes that name no tempo. It is used here only to space the pitch
    // points; the tempo events themselves are in the control track.
    if (tempoAt != std::string::npos) {
      runningTempo = static_cast<float>(Val(std::string_view(data).substr(tempoAt + 6)));
    }

    if (flavour == "TM") {
      writePending();
      AppendByte(t, 0xC0);
      AppendByte(t, SongTmCodeOfLyric(word));
    } else if (flavour == "AQ") {
      writePending();
      AppendByte(t, 0xB0);
      AppendByte(t, 0x0A);
      AppendByte(t, AquesToneCodeOfLyric(word));
    } else {
      const std::string& timing = c[kNoteTiming];
      const std::string& mod = c[kModulation];
      const std::string& flags = c[kFlags];
      const std::string& options = c[kNoteOptions];
      // Gathers the note's fields into one text event such as "0003: offset=50 flag=g-5". A zero
      // offset and a modulation of 100 are left out.
      if (!timing.empty() || !mod.empty() || !flags.empty() || !options.empty()) {
        std::string text;
        double pre = Val(timing);
        if (pre != 0) text += " offset=" + DoubleText(pre);
        if (mod != "100" && !mod.empty()) text += " mod=" + mod;
        if (!flags.empty()) text += " flag=" + flags;
        if (!options.empty()) {
          // Blanks inside a value become commas first, and only then do separators become blanks.
          // Options "tempo=120" and "env=0 5 35" give "tempo=120 env=0,5,35", so GetTextValue can
          // cut at blanks. The other order would turn the new blanks into commas.
          text += " " + ReplaceAll(ReplaceAll(options, " ", ","), kOptionSeparator, " ");
        }
        if (!text.empty()) {
          writePending();
          AppendMetaText(t, 0x01, FourDigits(i) + ":" + text);
        }
      }
      // The pitch list needs an event of its own, because the importer takes everything after
      // "pitch=" as the list.
      if (!c[kPitchList].empty()) {
        writePending();
        AppendMetaText(t, 0x01, FourDigits(i) + ": pitch=" + c[kPitchList]);
      }
      writePending();
      AppendMetaText(t, 0x05, RemoveAll(word, '?'));
    }

    // Note number 36 becomes key 60; the importer takes the 24 off again.
    const uint8_t key = static_cast<uint8_t>(std::clamp<int64_t>(int64_t{note} + 24, 0, 127));
    // A velocity of 0 would turn the note on into a note off.
    const uint8_t velocity =
        static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfEven(Val(c[kIntensity])), 1, 127));
    AppendEvent(t, {0x90, key, velocity});
    int64_t v = leng / 4;
    if (v < 0) v = 0;
    // Only a pitch list containing 'Q' is played as bend events; otherwise the note off follows
    // directly.
    if (c[kPitchList].find('Q') != std::string::npos) {
      AppendNoteBends(t, c[kNoteTiming], c[kPitchList], runningTempo, v, key);
    } else {
      AppendVarLen(t, v);
      AppendByte(t, 0x80);
      AppendByte(t, key);
      AppendByte(t, 0);
    }
  }
  AppendEvent(t, {0xFF, 0x2F, 0x00});
  return t;
}

}  // namespace

// A tempo event holds 24 bits, so 0xFFFFFF is the slowest value it can carry, about 3.58 quarter
// notes per minute.
int32_t TempoMicros(double micros) {
  if (!(micros < 0xFFFFFF)) return 0xFFFFFF;  // NaN and too slow alike
  if (micros < 0) return 0;
  return static_cast<int32_t>(std::floor(micros));
}

// Tempo 120 gives 500000. Zero, negative and NaN tempos give the slowest value.
int32_t StartTempoMicros(float tempo) {
  if (!(tempo > 0)) return 0xFFFFFF;
  return TempoMicros(static_cast<double>(60.0f / tempo) * 1000000.0);
}

// Here s counts ticks since the last tempo event, with fractions kept until the delta is written.
// The tempo is written before the entry's own length is added, so the change lands on the start of
// that entry. Rests count too.
void AppendSmfTempoMap(SmfBuffer& t, const NoteSequence& song) {
  static const std::string kEmpty;
  double s = 0;
  for (size_t j = 0; j < song.Datas.size(); ++j) {
    const std::string& data = song.Datas[j];
    size_t at = data.find("tempo=");
    if (at != std::string::npos) {
      // Cuts the tempo down to two decimals: 120.456 becomes 120.45.
      double tempo = std::floor(Val(std::string_view(data).substr(at + 6)) * 100) / 100;
      AppendVarLen(t, RoundHalfEven(s));
      AppendByte(t, 0xFF);
      AppendByte(t, 0x51);
      AppendByte(t, 0x03);
      AppendBE24(t, tempo > 0 ? TempoMicros(60000000.0 / tempo) : 0xFFFFFF);
      s = 0;
    }
    if (j < song.Lengs.size()) s += song.Lengs[j] / 4.0;
  }
}

void LoadSongTmTable() { g_songTmTable = LoadTable("songtm.cfg"); }
void LoadAquesToneTable() { g_aquesToneTable = LoadTable("aquestone.cfg"); }

uint8_t SongTmCodeOfLyric(std::string_view lyric) { return CodeOfLyric(g_songTmTable, lyric); }

// Question marks are dropped first, so a lyric with or without them gets the same code.
uint8_t AquesToneCodeOfLyric(std::string_view lyric) {
  return CodeOfLyric(g_aquesToneTable, RemoveAll(lyric, '?'));
}

// A song without words gives an empty buffer, which ExportSmf takes as nothing to write. The
// control track goes first because the importer reads settings and tempo from the first track.
SmfBuffer BuildSmf(float tempo, const std::vector<std::string>& settingLines,
                   const NoteSequence& song, std::string_view flavour) {
  SmfBuffer file;
  if (song.Words.empty()) return file;
  AppendSmfHeader(file, 2);
  AppendTrackChunk(file, ControlTrack(tempo, settingLines, song));
  AppendTrackChunk(file, VoiceTrack(tempo, song, flavour));
  return file;
}

void ExportSmf(float tempo, const std::vector<std::string>& settingLines, const NoteSequence& song,
               std::string_view path, std::string_view flavour) {
  SmfBuffer file = BuildSmf(tempo, settingLines, song, flavour);
  // Returns before any write, so a file already at the path stays as it is.
  if (file.empty()) return;
  std::string error;
  // A failed write is reported as an exception that carries the path and the reason.
  if (!WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                       &error)) {
    throw std::runtime_error(CannotWriteText(path, error));
  }
}

}  // namespace nesk
