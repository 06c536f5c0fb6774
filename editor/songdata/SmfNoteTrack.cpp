/*
 * Converts one MIDI track into the notes and rests of a NoteSequence. TrackConverter walks the
 * events and measures the time since the current note or rest began; a note on ends a rest, and a
 * note off or the next note on ends a note. Text, tempo and bend events are collected on the way
 * and go into the entry when it is written. Bends become a pitch list in PitchText, and
 * ApplyImportedNoteDefaults then adds the editor's settings to the finished entry.
 * ParseSmfTrackNotes prepares the arrays and tempo list that the converter relies on.
 */
#include "songdata/SmfNoteTrack.h"
#include "songdata/InputBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "SmfEvents.h"
#include "platform/numfmt.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"
#include "platform/text_util.h"

namespace nesk {

namespace {

// Five tabs make six fields, so text appended to this lands in the sixth, the options field.
constexpr std::string_view kRestData = "\t\t\t\t\t";

std::string Tempo2(float tempo) { return FormatNumber(tempo, "0.00"); }

// Adds in 64 bits and clamps, so very long lengths stop at the limit instead of overflowing.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  return ClampTo<int32_t>(static_cast<int64_t>(a) + b);
}

// Samples "tick value" pairs at steps of 1/96 quarter note, holding the last value in between.
// With division 480, range 2 and "0 0,10 4096" at tempo 120, the second bend is due at step 2 and
// is worth 100 cents, giving "0Q120.00 0 100 100 100". Fewer than two bends give an empty text.
std::string PitchText(std::string_view bends, int16_t division, int16_t range, float tempo,
                      int64_t maxPoints, int64_t* written) {
  std::vector<std::string> parts = SplitText(bends, ",");
  if (parts.size() < 2 || division <= 0 || maxPoints < 1) return {};
  struct Bend {
    double tick;
    double value;
  };
  std::vector<Bend> items;
  items.reserve(parts.size());
  for (const std::string& part : parts) {
    size_t blank = part.find(' ');
    items.push_back({Val(part), blank == std::string::npos ? 0 : Val(part.substr(blank + 1))});
  }
  std::string out;
  double inForce = 0;
  size_t next = 0;
  int64_t k = 0;
  std::string last;
  while (true) {
    // When several bends are due by the same step, the last one wins.
    while (next < items.size() && items[next].tick / division <= k / 96.0) {
      inForce = items[next].value * 100 * range / 8192;
      ++next;
    }
    // Cuts to two decimals; adding 0.0 turns a negative zero into plain zero.
    last = DoubleText(std::floor(inForce * 100) / 100 + 0.0);
    if (k == 0) {
      out += last + "Q" + Tempo2(tempo);
    } else {
      out += " " + last;
    }
    ++k;
    if (next >= items.size() || k >= maxPoints) break;
  }
  out += " " + last + " " + last;
  // The two closing copies are not counted. On the early return above, written is left as the
  // caller set it.
  if (written) *written = k;
  return out;
}

// Holds references to the caller's count, tempos and song and changes them in place, so entries
// written before the end of the file are kept. While v_ is 0 the current stretch is a rest,
// otherwise a note, and p_ is its length so far. The tempo list must not be empty.
class TrackConverter {
 public:
  TrackConverter(SmfReader& file, int16_t division, int32_t& count, SmfTempoList& tempos,
                 NoteSequence& song)
      : file_(file), division_(division), count_(count), tempos_(tempos), song_(song) {
    // With division 480 a tick is 4 units, so a quarter note is 1920.
    w_ = 1920.0f / division;
    t_ = TempoOfMicros(tempos_[0].micros);
    lastTempo_ = t_;
    restTempo_ = t_;
    // Set from the start so that the first entry written carries the tempo.
    pendingTempo_ = "tempo=" + Tempo2(t_);
  }

  void Run() {
    file_.ReadBE32();  // the chunk length is not used: the track ends at its end event
    while (true) {
      int32_t delta = file_.ReadVarLen();
      // Time moves on and due tempos are applied before the event is handled, so the event already
      // sees the tempo in force at its own tick.
      a_ += delta;
      p_ += delta;
      ApplyDueTempos();
      uint8_t status = file_.ReadByte();
      if (status < 0x80) {
        ReportRunningStatus();
        return;
      }
      if (status == 0xFF) {
        if (!MetaEvent()) return;
      } else if (status <= 0x9F) {
        uint8_t key = file_.ReadByte();
        uint8_t velocity = file_.ReadByte();
        // A note off is handled as a note on with velocity 0, which MIDI treats alike.
        if (status < 0x90) velocity = 0;
        // Lowers the key by two octaves, or by one or none where that would go below 0: 60 gives
        // 36, 20 gives 8 and 5 stays 5.
        int32_t number = key >= 24 ? key - 24 : key >= 12 ? key - 12 : key;
        if (velocity != 0) {
          NoteOn(number, velocity);
        } else if (number == n_ && v_ != 0) {
          // A note off of another key, or with no note sounding, is ignored.
          CloseNote();
          // Reset only after CloseNote, which takes the note's length from p_. A rest begins here
          // at the running tempo.
          p_ = 0;
          v_ = 0;
          restTempo_ = t_;
        }
      } else if (status >= 0xE0 && status <= 0xEF) {
        int32_t low = file_.ReadByte() & 0x7F;
        int32_t high = file_.ReadByte() & 0x7F;
        if (!bends_.empty()) bends_ += ",";
        // Stored relative to the start of the note, with 0 as centre: bytes 0 and 80 give 10240 -
        // 8192 = 2048.
        bends_ += std::to_string(p_) + " " + std::to_string(high * 128 + low - 8192);
      } else if (status >= 0xB0 && status <= 0xBF) {
        uint8_t controller = file_.ReadByte();
        uint8_t value = file_.ReadByte();
        if (controller == 101) {
          rpnMsb_ = value;
        } else if (controller == 100) {
          // Data entry sets the bend range only while both selector values are 0, which is also
          // how they start.
          rpnLsb_ = value;
        } else if (controller == 6 && rpnMsb_ == 0 && rpnLsb_ == 0) {
          range_ = value;
        }
      } else {
        SkipSmfEvent(file_, status);
      }
    }
  }

 private:
  int32_t Units(int64_t ticks) const {
    return ClampTo<int32_t>(RoundHalfEven(static_cast<double>(w_) * static_cast<double>(ticks)));
  }

  // Writes at count_, over an existing entry if there is one. Checking Words alone is enough
  // because ParseSmfTrackNotes makes the four arrays equally long beforehand.
  void WriteEntry(int32_t number, std::string lyric, int32_t length, std::string data) {
    size_t i = static_cast<size_t>(count_);
    if (song_.Words.size() <= i) {
      song_.Notes.resize(i + 1);
      song_.Lengs.resize(i + 1);
      song_.Words.resize(i + 1);
      song_.Datas.resize(i + 1);
    }
    song_.Notes[i] = number;
    song_.Words[i] = LineSafeText(lyric);
    song_.Lengs[i] = length;
    song_.Datas[i] = std::move(data);
    ++count_;
  }

  // Entry 0 is in force from the start, so the search begins at the one after it. It stops at the
  // first entry that is not yet due, and the index never goes back.
  void ApplyDueTempos() {
    while (tempoIndex_ + 1 < tempos_.size()) {
      const SmfTempoEntry next = tempos_[tempoIndex_ + 1];
      if (next.tick > a_) break;
      const float tempo = TempoOfMicros(next.micros);
      // Ticks of the current stretch that lie before the change. At tick 1000 with p_ = 300 and a
      // change at 900, that is 200: a rest of 200 is written and 100 ticks remain.
      const int64_t before = p_ - (a_ - next.tick);
      if (v_ == 0 && before <= 0) {
        // The change came at or before the start of the current rest: the
        // whole rest is at the new tempo.
        t_ = tempo;
        restTempo_ = tempo;
      } else if (v_ == 0 && next.tick != a_) {
        // The change fell inside the current rest: the part before it becomes
        // a rest of its own.
        if (t_ != lastTempo_) {
          pendingTempo_ = "tempo=" + Tempo2(t_);
          lastTempo_ = t_;
        }
        WriteEntry(n_, " ", Units(before), std::string(kRestData) + pendingTempo_);
        p_ = a_ - next.tick;
        t_ = tempo;
        restTempo_ = tempo;
        pendingTempo_ = "tempo=" + Tempo2(t_);
      } else {
        // Either a note is sounding or the change falls exactly on this event. In a rest,
        // restTempo_ keeps the old value, so the rest is written with the old tempo and the next
        // note gets the new one.
        t_ = tempo;
      }
      ++tempoIndex_;
    }
  }

  // Returns false at the end of the track.
  bool MetaEvent() {
    uint8_t type = file_.ReadByte();
    std::string data = file_.ReadBytes(static_cast<size_t>(file_.ReadVarLen()));
    double micros = 0;
    if (type == 0x2F) return false;
    if (type == 0x51) {
      // Added at the end of the list; ApplyDueTempos looks at it when a later event is read.
      if (TempoEventMicros(data, micros)) tempos_.push_back({a_, micros});
    } else if (type == 0x05) {
      // Kept for all following notes until another lyric event replaces it.
      lyric_ = Cp932ToUtf8(data);
    } else if (type == 0x01) {
      TextEvent(Cp932ToUtf8(data));
    }
    return true;
  }

  // Offset, modulation, flag, envelope and stp values are picked up at the note on, so their text
  // must come before it, as VoiceTrack writes it. A pitch list is read only when the note closes.
  void TextEvent(const std::string& text) {
    size_t at = text.find("pitch=");
    if (at != std::string::npos) {
      hasPitch_ = true;
      pitch_ = text.substr(at + 6);
      return;
    }
    std::string value;
    if (GetTextValue(text, "offset", value)) offset_ = value;
    if (GetTextValue(text, "mod", value)) mod_ = value;
    if (GetTextValue(text, "flag", value)) flag_ = value;
    if (GetTextValue(text, "tempo", value)) {
      t_ = static_cast<float>(Val(value));
      pendingTempo_ = " tempo=" + value;
    }
    if (GetTextValue(text, "env", value)) envItem_ = " env=" + value;
    if (GetTextValue(text, "stp", value)) stpItem_ = " stp=" + value;
  }

  void NoteOn(int32_t number, uint8_t velocity) {
    if (p_ != 0) {
      // A gap under 40 units is added to the entry before it instead of becoming a tiny rest. At
      // division 480, 9 ticks (36 units) are joined and 10 ticks (40 units) make a rest.
      if (static_cast<double>(w_) * static_cast<double>(p_) < 40 && count_ > 0) {
        int32_t& previous = song_.Lengs[static_cast<size_t>(count_) - 1];
        previous = SaturatingAdd(previous, Units(p_));
        p_ = 0;
      } else {
        // Only one note sounds at a time, so a new note on ends the one still held.
        if (v_ != 0) {
          CloseNote();
        } else {
          // The rest carries the tempo in force where it began.
          if (restTempo_ != lastTempo_) {
            pendingTempo_ = "tempo=" + Tempo2(restTempo_);
            lastTempo_ = restTempo_;
          }
          WriteEntry(n_, "R", Units(p_), std::string(kRestData) + pendingTempo_);
        }
        pendingTempo_.clear();
        p_ = 0;
      }
    }
    // Copied because the lyric event of the next note may arrive before this note is closed.
    noteLyric_ = lyric_;
    n_ = number;
    v_ = velocity;
    // An entry names a tempo only where it differs from the last one written.
    if (t_ != lastTempo_) {
      pendingTempo_ = "tempo=" + Tempo2(t_);
      lastTempo_ = t_;
    }
    std::string options = TrimBlanks(pendingTempo_ + envItem_ + stpItem_);
    if (!options.empty()) {
      // Undoes the exporter's replacement. Blanks must become separators first; otherwise the
      // blanks made from commas would split the values too.
      options = ReplaceAll(ReplaceAll(options, " ", kOptionSeparator), ",", " ");
    }
    // The fourth field is the pitch list, left empty until CloseNote knows it.
    template_ = {offset_, std::to_string(velocity), mod_, "", flag_, options};
    // Bends received before the note on do not belong to this note.
    bends_.clear();
  }

  // A pitch list given as text takes precedence over the recorded bends.
  void CloseNote() {
    std::string pitch;
    if (hasPitch_) {
      pitch = pitch_;
    } else if (!bends_.empty()) {
      pitch = ParsePitchTextWithin(bends_, division_, range_, t_, pointBudget_);
    }
    NoteDataFields fields = template_;
    fields[kPitchList] = pitch;
    // WriteEntry moves count_ on, so the index is saved for the defaults, which need the entry to
    // be in the song already.
    int32_t n = count_;
    WriteEntry(n_, noteLyric_, Units(p_), JoinNoteData(fields));
    ApplyImportedNoteDefaults(song_, n, t_);
    // These values apply to one note only and must not reach the next.
    offset_.clear();
    mod_.clear();
    flag_.clear();
    hasPitch_ = false;
    pitch_.clear();
    envItem_.clear();
    stpItem_.clear();
    pendingTempo_.clear();
  }

  SmfReader& file_;
  const int16_t division_;
  int32_t& count_;
  SmfTempoList& tempos_;
  NoteSequence& song_;

  float w_ = 0;        // length units per tick
  int64_t a_ = 0;      // absolute tick
  int64_t p_ = 0;      // ticks since the start of the current note or rest
  int32_t n_ = 36;     // number of the last note on
  std::string lyric_ = "あ";
  std::string noteLyric_;
  int32_t v_ = 0;      // velocity of the sounding note, 0 when none sounds
  float t_ = 120;      // running tempo
  // Tempo last written into an entry, compared to decide whether a new one must be named.
  float lastTempo_ = 120;
  float restTempo_ = 120;  // tempo in force where the current rest began
  // Tempo option for the next entry; empty when nothing has to be written.
  std::string pendingTempo_;
  size_t tempoIndex_ = 0;
  int16_t range_ = 2;  // bend range in semitones
  int32_t rpnMsb_ = 0;
  int32_t rpnLsb_ = 0;
  std::string offset_, mod_, flag_, envItem_, stpItem_;
  bool hasPitch_ = false;
  std::string pitch_;
  // "tick value" pairs joined by commas, the input form of PitchText.
  std::string bends_;
  NoteDataFields template_;
  // Pitch points still allowed, shared by all notes of the track.
  int64_t pointBudget_ = kPitchPointBudget;
};

}  // namespace

// Returns -1 and leaves count alone when the division is not positive or no track starts here.
// Otherwise the result equals the updated count, even if the file ends early.
int32_t ParseSmfTrackNotes(SmfReader& file, int16_t division, int32_t& count, SmfTempoList& tempos,
                           NoteSequence& song) {
  if (division <= 0 || !file.ReadTag("MTrk")) return -1;
  // The converter reads the first tempo entry without a check.
  if (tempos.empty()) tempos.push_back({});
  if (count < 0) count = 0;
  // The entries before count must exist: a short gap before the first note is
  // added to entry count - 1, and entries are written over in place.
  song.EqualizeArrays();
  if (song.NoteCount() < count) CutSong(song, count);
  TrackConverter converter(file, division, count, tempos, song);
  try {
    converter.Run();
  } catch (const SmfEndOfFile&) {
    // The end of the file ends the track.
  }
  return count;
}

// Takes the text between "key=" and the next blank, or the end. In "0003: offset=50 mod=0" the key
// "mod" gives "0". If the key is absent, value keeps its old content.
bool GetTextValue(std::string_view text, std::string_view key, std::string& value) {
  std::string pattern = std::string(key) + "=";
  size_t at = text.find(pattern);
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + pattern.size());
  value = std::string(rest.substr(0, rest.find(' ')));
  return true;
}

std::string ParsePitchText(std::string_view bends, int16_t division, int16_t range, float tempo) {
  return PitchText(bends, division, range, tempo, kMaxPitchPoints, nullptr);
}

// Lowers the budget by the points written. Once it reaches 0, later calls return an empty text.
std::string ParsePitchTextWithin(std::string_view bends, int16_t division, int16_t range,
                                 float tempo, int64_t& budget) {
  int64_t written = 0;
  std::string text =
      PitchText(bends, division, range, tempo, std::min(kMaxPitchPoints, budget), &written);
  budget -= written;
  return text;
}

void SetImportedPortamento(NoteSequence& song, int32_t n, float prevTempo, float ownTempo) {
  const EditorSettingsData& s = EditorSettings();
  // Needs a sounding note before this one to slide from, so the first entry and notes after a rest
  // are left alone.
  if (s.Mode2PBS.empty() || s.Mode2PBW.empty() || n <= 0) return;
  const size_t i = static_cast<size_t>(n);
  if (i >= song.Datas.size() || IsRestLyric(song.Words[i - 1])) return;
  double interval = std::abs(static_cast<double>(song.Notes[i - 1]) - song.Notes[i]);
  // Wider intervals get longer slides: an octave doubles both values.
  double scale = std::pow(2.0, interval / 12);
  double pbs = Val(s.Mode2PBS) * scale;
  double pbw = Val(s.Mode2PBW) * scale;
  // Half of each note in milliseconds; a tempo of 0 or less sets no limit.
  if (prevTempo > 0) {
    double h1 = LengthToMs(song.Lengs[i - 1], prevTempo) * 0.5;
    if (-pbs > h1) pbs = -h1;
  }
  if (ownTempo > 0) {
    double h2 = LengthToMs(song.Lengs[i], ownTempo) * 0.5;
    // Keeps the end of the slide within the first half of the note, and relies on pbs being capped
    // already. From pbs -80 and pbw 160 with halves of 50 and 60 ms, pbs becomes -50 and pbw 110,
    // so the slide ends at 60.
    if (pbw + pbs > h2) pbw = h2 - pbs;
  }
  SetNoteOption(song.Datas[i], "PBS", std::to_string(Floor(pbs)));
  SetNoteOption(song.Datas[i], "PBW", std::to_string(Floor(pbw)));
}

void ApplyImportedNoteDefaults(NoteSequence& song, int32_t n, float tempo) {
  const EditorSettingsData& s = EditorSettings();
  if (n < 0 || static_cast<size_t>(n) >= song.Datas.size()) return;
  // This reference stays valid because nothing below resizes the array.
  std::string& data = song.Datas[static_cast<size_t>(n)];
  if (s.Mode2) {
    SetImportedPortamento(song, n, tempo, tempo);
    // Vibrato goes only to sounding notes longer than the configured limit.
    if (!IsRestLyric(song.Words[static_cast<size_t>(n)]) &&
        song.Lengs[static_cast<size_t>(n)] > s.Mode2VBRExclude) {
      SetNoteOption(data, "VBR", s.Mode2VBR);
    }
  }
  SetNoteOption(data, "env", s.DefaultEnv);
  SetVolumeModFlags(data, s.DefaultVolume, s.DefaultModulation, s.DefaultFlags);
}

}  // namespace nesk
