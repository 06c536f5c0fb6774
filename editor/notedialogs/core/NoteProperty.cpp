// The note property dialog's model: the values of a note or a range merged
// into boxes, the checks of OK and what OK writes back into the notes; and the
// single-note entry, where the note arrives and leaves as separate values.

#include "notedialogs/NoteProperty.h"

#include "platform/numfmt.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/NoteNames.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteSequence.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/SavedText.h"
#include "notedialogs/NotePropertyNames.h"

namespace nesk {

namespace {

// Shown in a box whose value differs between the notes of a range.
constexpr const char* kDiffer = "*";

// The values of one note that the dialog compares and shows.
struct NoteValues {
  // flags holds what is left once B and N are cut out, and options lacks stp, so a difference in
  // one of these does not mark the others as differing.
  std::string pre, ovl, vel, intensity, modulation, flags, cutB, cutN, stp, options;
};

// Splits a note's data as the dialog reads it: six fields, the timing in three
// parts, the B and then the N flag cut out of the flags.
struct SplitData {
  NoteDataFields fields;
  std::array<std::string, 3> timing;
  std::string cutB, cutN;
};

// Both RemoveFlag calls shorten the flags field in place and return what they took out.
// WriteBackProperty depends on this: it puts N and B back itself, and a flag left in the field
// would then stand there twice.
SplitData Split(std::string_view data) {
  SplitData s;
  s.fields = SplitNoteData(data);
  s.timing = SplitNoteTiming(s.fields[kNoteTiming]);
  s.cutB = RemoveFlag(s.fields[kFlags], "B");
  s.cutN = RemoveFlag(s.fields[kFlags], "N");
  return s;
}

NoteValues ValuesOf(std::string_view data) {
  SplitData s = Split(data);
  NoteValues v;
  v.pre = s.timing[0];
  v.ovl = s.timing[1];
  v.vel = s.timing[2];
  v.intensity = s.fields[kIntensity];
  v.modulation = s.fields[kModulation];
  v.flags = s.fields[kFlags];
  v.cutB = s.cutB;
  v.cutN = s.cutN;
  v.stp = GetListOption(s.fields[kNoteOptions], "stp");
  v.options = s.fields[kNoteOptions];
  // Setting stp to an empty text takes it out of the list. It has its own box, so notes that
  // differ just in stp can still share the other options.
  SetListOption(v.options, "stp", "");
  return v;
}

// Keeps the reference, or turns it into the marker once a value differs.
void Merge(std::string& ref, const std::string& value) {
  // The marker sticks: merging "100", "120" and "120" gives "*" at the second value, and the third
  // cannot bring a number back.
  if (ref != kDiffer && ref != value) ref = kDiffer;
}

// Used for the flags box, where typed blanks must not reach the note data.
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// The division is a whole-number one, so lengths 480 to 483 show as 120 and merge as equal.
// WriteBackProperty multiplies by 4 on the way back.
std::string LengthText(int32_t leng) { return std::to_string(leng / 4); }

}  // namespace

const char* PropFieldName(PropField f) {
  // The enum value is the index into the name table, so a field added to one without the other
  // must stop the build.
  static_assert(std::size(note_property_names::kFieldBoxes) == kPropFieldCount);
  return note_property_names::kFieldBoxes[static_cast<int>(f)];
}

bool IsNumberText(std::string_view text) {
  double v;
  return ParseDecimal(text, v);
}

std::vector<std::string> NotePropertyModel::NoteListItems() {
  std::vector<std::string> items{""};
  // Names run downwards from 95, so item 1 is note 95 and item 96 is note 0. Item 0 is blank, and
  // NoteListClicked reads it as "no pitch chosen".
  for (int n = 95; n >= 0; --n) items.push_back(NoteNumToName(n));
  return items;
}

void NotePropertyModel::ShowFieldValue(PropField f, const std::string& value) {
  PropBox& b = Box(f);
  // The marker never becomes box text. It turns into an empty box that is not applied, which
  // WriteBackProperty skips so that the notes keep their own values.
  if (value == kDiffer) {
    b.applied = false;
    b.text.clear();
  } else {
    b.applied = true;
    b.text = value;
  }
  if (f == PropField::Volume || f == PropField::Modulation) {
    // The scroll bar follows the filled value, without turning the box applied.
    bool was = b.applied;
    // TextChanged marks the box applied in range mode, as if the user had typed; the saved state
    // is put back right after it.
    TextChanged(f, b.text);
    Box(f).applied = was;
  }
}

std::string NotePropertyModel::GetFieldValue(PropField f) const {
  const PropBox& b = Box(f);
  // The reverse of ShowFieldValue: a box that is not applied reads as the marker, which is how
  // WriteBackSingle hands "differs" to its caller.
  return b.applied ? b.text : std::string(kDiffer);
}

void NotePropertyModel::OpenProperty(int32_t st, int32_t en, const NoteSequence& song) {
  *this = NotePropertyModel();
  // The assignment above drops the state of an earlier opening, so settings and fields must be
  // filled after it.
  detailExpanded = EditorSettings().PropExpandDetail;
  noteIndex = st == en ? st : -1;
  if (st == en) {
    // These two values are kept for GenPressed, which copies them into the timing boxes. For a
    // range they stay at their defaults, and showGen is false.
    GetNoteOtoEntry(song.Notes[st], song.Words[st], otoPre, otoOvl);
    caption = "音符「" + song.Words[st] + "」のプロパティ";
  } else {
    caption = "選択範囲のプロパティ";
  }
  showGen = noteIndex >= 0;

  std::string word, leng, note;
  NoteValues ref;
  // Two flags are needed because rests count for lyric, length and pitch but not for the note
  // data. In "rest, a, b" the lyric starts from the rest and the data values from a. With rests
  // alone, ref stays empty and the data boxes open blank.
  bool firstNote = true, firstSung = true;
  for (int32_t j = st; j <= en; ++j) {
    if (firstNote) {
      word = song.Words[j];
      leng = LengthText(song.Lengs[j]);
      note = std::to_string(song.Notes[j]);
      firstNote = false;
    } else {
      Merge(word, song.Words[j]);
      Merge(leng, LengthText(song.Lengs[j]));
      Merge(note, std::to_string(song.Notes[j]));
    }
    if (IsRestLyric(song.Words[j])) continue;
    NoteValues v = ValuesOf(song.Datas[j]);
    if (firstSung) {
      ref = v;
      firstSung = false;
      continue;
    }
    Merge(ref.pre, v.pre);
    Merge(ref.ovl, v.ovl);
    Merge(ref.vel, v.vel);
    Merge(ref.intensity, v.intensity);
    Merge(ref.modulation, v.modulation);
    Merge(ref.flags, v.flags);
    Merge(ref.cutB, v.cutB);
    Merge(ref.cutN, v.cutN);
    Merge(ref.stp, v.stp);
    Merge(ref.options, v.options);
  }

  // When the options differ there is no common text to edit, and WriteBackProperty then leaves the
  // options of each note as they are, apart from stp.
  othersEnabled = ref.options != kDiffer;
  if (othersEnabled) optionsText = ref.options;

  ShowFieldValue(PropField::Word, word);
  ShowFieldValue(PropField::Leng, leng);
  if (note == kDiffer) {
    noteName.clear();
    noteApplied = false;
  } else {
    // The pitch was merged as decimal text so that Merge could handle it like the other values;
    // here it becomes a number again.
    noteName = NoteNumToName(static_cast<int32_t>(Val(note)));
    noteApplied = true;
  }
  ShowFieldValue(PropField::Offset, ref.pre);
  ShowFieldValue(PropField::Overlap, ref.ovl);
  ShowFieldValue(PropField::Vel, ref.vel);
  ShowFieldValue(PropField::Volume, ref.intensity);
  ShowFieldValue(PropField::Modulation, ref.modulation);
  // Drops the leading letter, so "B50" shows as "50". The start index is 0 for an empty text
  // because substr(1) on an empty string throws.
  ShowFieldValue(PropField::Bre, ref.cutB == kDiffer ? ref.cutB : ref.cutB.substr(ref.cutB.empty() ? 0 : 1));
  // Grayed stands for notes that differ in N, and WriteBackProperty then returns to each note the
  // N it had.
  noFilter = ref.cutN == kDiffer ? TriState::Grayed : ref.cutN == "N" ? TriState::Checked : TriState::Unchecked;
  ShowFieldValue(PropField::Flags, ref.flags);
  ShowFieldValue(PropField::OtherCommands, ref.stp);
}

// Writes to notes st to en, both included. A box that is not applied leaves the value of each note
// alone.
void NotePropertyModel::WriteBackProperty(int32_t st, int32_t en, NoteSequence& song) {
  for (int32_t j = st; j <= en; ++j) {
    // The lyric goes first because the rest test below looks at the new one: a note renamed to a
    // rest loses its timing, flags and pitch list in this same pass.
    if (Box(PropField::Word).applied) song.Words[j] = LineSafeText(Box(PropField::Word).text);
    if (Box(PropField::Leng).applied) {
      double n;
      // 120.5 becomes 482. Text that is no number, zero or a negative length keeps the old length.
      if (ParseDecimal(Box(PropField::Leng).text, n) && n > 0)
        song.Lengs[j] = ClampTo<int32_t>(RoundHalfEven(n * 4));
    }
    // An empty name means differing pitches or the blank list item, and each note keeps its pitch.
    if (!noteName.empty()) song.Notes[j] = NoteNameToNum(noteName);

    // A rest keeps only its tempo and label.
    if (IsRestLyric(song.Words[j])) {
      // Both options are read from the old data before a fresh, empty text replaces it.
      std::string t = GetNoteOption(song.Datas[j], "tempo");
      std::string l = GetNoteOption(song.Datas[j], "label");
      std::string data;
      SetNoteOption(data, "tempo", t);
      SetNoteOption(data, "label", l);
      song.Datas[j] = data;
      continue;
    }

    SplitData s = Split(song.Datas[j]);
    NoteDataFields& f = s.fields;
    if (othersEnabled) {
      // optionsText came from ValuesOf without stp, so the note's own stp is saved before the
      // field is overwritten and then set again. Without this, an edit of the other options would
      // wipe it.
      std::string ownStp = GetListOption(f[kNoteOptions], "stp");
      f[kNoteOptions] = optionsText;
      if (!ownStp.empty()) SetListOption(f[kNoteOptions], "stp", ownStp);
    }
    PropBox& stpBox = Box(PropField::OtherCommands);
    // An applied box that holds no number sets an empty value, which removes stp from the note.
    if (stpBox.applied)
      SetListOption(f[kNoteOptions], "stp", IsNumberText(stpBox.text) ? stpBox.text : std::string());

    // A box whose text is not a number is emptied, and the part with it.
    auto numberOrEmpty = [this](PropField field) {
      // This clears the box itself and not just the value returned, so the following notes of the
      // loop find it empty too.
      PropBox& b = Box(field);
      if (!IsNumberText(b.text)) b.text.clear();
      return b.text;
    };
    if (Box(PropField::Offset).applied) s.timing[0] = numberOrEmpty(PropField::Offset);
    if (Box(PropField::Overlap).applied) s.timing[1] = numberOrEmpty(PropField::Overlap);
    if (Box(PropField::Vel).applied) s.timing[2] = numberOrEmpty(PropField::Vel);
    // The three parts are joined with both colons even when some are empty: 25, nothing and 80
    // give "25::80", so the last part keeps its place.
    f[kNoteTiming] = s.timing[0] + ":" + s.timing[1] + ":" + s.timing[2];
    if (Box(PropField::Volume).applied) f[kIntensity] = numberOrEmpty(PropField::Volume);
    if (Box(PropField::Modulation).applied) f[kModulation] = numberOrEmpty(PropField::Modulation);
    if (Box(PropField::Flags).applied) f[kFlags] = WithoutBlanks(Box(PropField::Flags).text);
    // N and then B go back in front of the flags, where reading cut them out.
    if (noFilter == TriState::Checked)
      f[kFlags] = "N" + f[kFlags];
    else if (noFilter == TriState::Grayed)
      f[kFlags] = s.cutN + f[kFlags];
    // Going in last puts B in front: box text "50", a checked N and flags "g+5" give "B50Ng+5". An
    // applied box without a number drops the B flag.
    if (Box(PropField::Bre).applied) {
      std::string b = numberOrEmpty(PropField::Bre);
      if (!b.empty()) f[kFlags] = "B" + b + f[kFlags];
    } else {
      f[kFlags] = s.cutB + f[kFlags];
    }
    // The pitch list was not touched above, so it passes through from the old data unchanged.
    song.Datas[j] = JoinNoteData(f);
  }
}

// The equality test also ends the loop between text and scroll bar, in which TextChanged and the
// scroll methods call each other through this method.
void NotePropertyModel::SetBoxText(PropField f, const std::string& text) {
  if (Box(f).text == text) return;  // an unchanged text raises no change
  TextChanged(f, text);
}

void NotePropertyModel::TextChanged(PropField f, const std::string& text) {
  Box(f).text = text;
  // In range mode an edit is what turns a box from "differs" into a value for the whole range.
  if (RangeMode()) Box(f).applied = true;
  if (f != PropField::Volume && f != PropField::Modulation) return;
  // An emptied box leaves the scroll bar where it was, as there is no number to follow.
  if (text.empty()) return;
  bool volume = f == PropField::Volume;
  int& scroll = volume ? volumeScroll : modulationScroll;
  // The scroll values are the negated box values, so the limits are compared with -n below.
  int lo = volume ? kVolumeScrollMin : kModulationScrollMin;
  int hi = volume ? kVolumeScrollMax : kModulationScrollMax;
  int64_t n = RoundHalfEven(Val(text));
  if (n < INT16_MIN || n > INT16_MAX || -n < lo || -n > hi) {
    // A number outside the limits is replaced by the last scroll position: with the scroll at
    // -100, the text goes back to "100".
    SetBoxText(f, std::to_string(-scroll));
    return;
  }
  const int64_t v = -n;
  // With the scroll at -80, "99.6" rounds to 100; the scroll moves to -100 and the text is
  // rewritten as "100". That second change arrives here with v equal to scroll and stops.
  if (v != scroll) {
    if (volume)
      VolumeScrolled(static_cast<int>(v));
    else
      ModulationScrolled(static_cast<int>(v));
  }
}

void NotePropertyModel::VolumeScrolled(int value) {
  // The scroll value must be stored before the text is set, or the nested TextChanged would see a
  // difference and call back here.
  volumeScroll = value;
  SetBoxText(PropField::Volume, std::to_string(-value));
}

void NotePropertyModel::ModulationScrolled(int value) {
  modulationScroll = value;
  SetBoxText(PropField::Modulation, std::to_string(-value));
}

void NotePropertyModel::SetDetailExpanded(bool expanded) {
  detailExpanded = expanded;
  // Kept in the settings as well, so the next opening starts with the same state.
  EditorSettings().PropExpandDetail = expanded;
}

void NotePropertyModel::DoubleClicked(PropField f) {
  if (!RangeMode()) return;
  PropBox& b = Box(f);
  b.applied = !b.applied;
  // Switching a box off also empties it, giving the same state ShowFieldValue sets for differing
  // values. Switching it on starts from the text it has.
  if (!b.applied) b.text.clear();
}

void NotePropertyModel::NoteListClicked(int itemIndex, const std::string& name) {
  noteName = itemIndex > 0 ? name : std::string();
  noteApplied = itemIndex > 0;
}

void NotePropertyModel::NoFilterClicked(TriState wasAtPress, TriState next) {
  // With one note there is nothing to differ, so a click moves between two states and ignores
  // next.
  if (!RangeMode()) {
    noFilter = wasAtPress == TriState::Checked ? TriState::Unchecked : TriState::Checked;
    return;
  }
  // In a range the step from Checked to Unchecked is turned into Grayed, so a click on a checked
  // box leads to "leave each note as it is".
  if (wasAtPress == TriState::Checked && next == TriState::Unchecked)
    noFilter = TriState::Grayed;
  else
    noFilter = next;
}

void NotePropertyModel::GenPressed() {
  // Calls TextChanged directly, without the equality test of SetBoxText.
  TextChanged(PropField::Offset, FloatText(otoPre));
  TextChanged(PropField::Overlap, FloatText(otoOvl));
}

void NotePropertyModel::ClearPressed() {
  for (PropField f : {PropField::Offset, PropField::Overlap}) {
    Box(f).text.clear();
    // Applied and empty is an instruction to clear these timing parts in the notes, whereas an
    // empty box that is not applied would keep them.
    Box(f).applied = true;
  }
}

// Turns the stored one-line form into dialog text: a blank becomes a comma and the two characters
// \n become a real line break. OthersDialogReturned goes the opposite way.
std::string NotePropertyModel::OthersDialogText() const {
  std::string t;
  for (size_t i = 0; i < optionsText.size(); ++i) {
    if (optionsText.compare(i, 2, "\\n") == 0) {
      t += "\r\n";
      ++i;
    } else {
      t += optionsText[i] == ' ' ? ',' : optionsText[i];
    }
  }
  return t;
}

void NotePropertyModel::OthersDialogReturned(const std::string& text) {
  std::string t;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Typed blanks are dropped because a blank separates options in the stored form: "a, b" comes
    // back as "a b" with a single separator.
    if (c == ' ') continue;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      t += "\\n";
      ++i;
    } else {
      t += c == ',' ? ' ' : c;
    }
  }
  optionsText = t;
}

// False with an empty refusal means a box was pulled to its limit without a message; otherwise
// refusal holds the text to show. The checks stop at the first failure.
bool NotePropertyModel::ValidateOk() {
  refusal = Box(PropField::Word).applied ? LyricRefusal(Box(PropField::Word).text) : std::string();
  if (!refusal.empty()) return false;
  for (PropField f : {PropField::Offset, PropField::Volume, PropField::Modulation, PropField::Bre,
                      PropField::Overlap}) {
    const std::string& t = Box(f).text;
    // A box that is not applied has an empty text already, so SetBoxText returns at once and does
    // not mark it applied. A text of one blank is left alone.
    if (t != " " && !IsNumberText(t)) SetBoxText(f, "");
  }
  struct Limit {
    PropField f;
    bool below;
    double bound;
  };
  for (Limit l : {Limit{PropField::Volume, true, 0}, Limit{PropField::Volume, false, 200},
                  Limit{PropField::Bre, true, 0}, Limit{PropField::Bre, false, 100}}) {
    double v = Val(Box(l.f).text);
    // A volume of 250 becomes "200" and this attempt fails; the next one finds the corrected value
    // and gets past this check.
    if (l.below ? v < l.bound : v > l.bound) {
      SetBoxText(l.f, std::to_string(static_cast<int>(l.bound)));
      return false;
    }
  }
  // Times beyond the range a project keeps are refused, and so are tempo
  // and timing options beyond it.
  const std::string lowTime = DoubleText(-kTimeLimitMs), highTime = DoubleText(kTimeLimitMs);
  struct TimeBox {
    PropField f;
    const char* what;
  };
  for (TimeBox b : {TimeBox{PropField::Offset, "先行発声"}, TimeBox{PropField::Overlap, "オーバーラップ"},
                    TimeBox{PropField::OtherCommands, "STP"}}) {
    if (b.f == PropField::OtherCommands && singleEntry) continue;  // there the box holds the options
    double v;
    if (ParseDecimal(Box(b.f).text, v) && !IsTimeInRange(v)) {
      // The box gets the nearer limit, chosen by the sign of the value, and the message names both
      // limits.
      SetBoxText(b.f, v < 0 ? lowTime : highTime);
      refusal = RangeMessage(GetMessageText(b.what), lowTime, highTime);
      return false;
    }
  }
  // The options checked must be those that would be written: the box text for a single entry, the
  // shared text for a range, and nothing when the notes differ and keep their own.
  const std::string options = singleEntry ? SingleOptionsText() : othersEnabled ? optionsText : std::string();
  const std::string key = OptionOutOfRange(options);
  // An empty key means no option was out of range. Tempo has limits of its own; the other options
  // share the time limits.
  if (key == "tempo") {
    refusal = RangeMessage(GetMessageText("テンポ"), DoubleText(kLowestTempo), DoubleText(kHighestTempo));
    return false;
  }
  if (!key.empty()) {
    refusal = RangeMessage(key, lowTime, highTime);
    return false;
  }
  return true;
}

// Undoes the change OpenSingle made for the box: a comma becomes a blank again and a blank the two
// characters \n. A box that is not applied yields the marker.
std::string NotePropertyModel::SingleOptionsText() const {
  std::string opts;
  for (char c : GetFieldValue(PropField::OtherCommands)) {
    if (c == ' ')
      opts += "\\n";
    else
      opts += c == ',' ? ' ' : c;
  }
  return opts;
}

// ---- single-note entry ----

void NotePropertyModel::OpenSingle(int32_t note, int32_t leng, const std::string& word,
                                   const std::string& data, int32_t id, float noteTempo,
                                   std::string_view otoPath) {
  *this = NotePropertyModel();
  // Set after the reset above. ValidateOk and SingleOptionsText depend on this entry keeping the
  // whole option list in the OtherCommands box.
  singleEntry = true;
  detailExpanded = EditorSettings().PropExpandDetail;
  stp = static_cast<float>(Val(GetNoteOption(data, "stp")));
  tempo = noteTempo;
  noteIndex = id;

  // A negative note means there is no one pitch, so the prefix map cannot be applied and the lyric
  // is looked up as it is.
  std::string name = word.empty() || note < 0 ? word : ApplyPrefixMap(note, word);
  std::vector<std::string> entry = FindOtoEntry(name);
  // An empty item 0 means no sample file under the mapped name; with the setting on, the plain
  // lyric is tried and sampleName follows it.
  if (entry[0].empty() && EditorSettings().CheckVoiceFile) {
    name = word;
    entry = FindOtoEntry(name);
  }
  entryOffset = ClampTo<int32_t>(RoundHalfEven(Val(entry[2])));
  entryConsonant = ClampTo<int32_t>(RoundHalfEven(Val(entry[3])));
  entryBlank = ClampTo<int32_t>(RoundHalfEven(Val(entry[4])));
  entryPre = static_cast<float>(Val(entry[5]));
  entryOvl = static_cast<float>(Val(entry[6]));
  sampleName = name;

  caption = "音符のプロパティ";
  if (!otoPath.empty()) {
    pitchButtonEnabled = true;
    pitchButtonCaption = "ピッチ編集...";
    if (!entry[0].empty()) samplePath = std::string(otoPath) + "\\" + entry[0];
  } else {
    pitchButtonEnabled = false;
    pitchButtonCaption = "原音を設定してください";
  }
  // An id of -1 stands for a range, and the pitch button goes off even when a sample path was
  // given.
  if (id == -1) {
    caption = "選択範囲の" + caption;
    pitchButtonEnabled = false;
  }
  lengthMs = tempo != 0 ? ClampTo<int32_t>(RoundHalfEven(LengthToMs(leng, tempo))) : 0;

  ShowFieldValue(PropField::Word, word);
  // A negative length is the caller's sign for differing lengths. Otherwise quarters are kept
  // here: 482 shows as 120.5.
  if (leng < 0) {
    ShowFieldValue(PropField::Leng, kDiffer);
  } else {
    ShowFieldValue(PropField::Leng, DoubleText(leng / 4.0));
  }
  noteName = note < 0 ? std::string() : NoteNumToName(note);
  noteApplied = note >= 0;
  NoteDataFields f = SplitNoteData(data);
  std::vector<std::string> timing = SplitText(f[kNoteTiming], ":");
  // Pads a short timing with empty text so that both indexes exist, and drops a third part, which
  // this entry does not show.
  timing.resize(2);
  ShowFieldValue(PropField::Offset, timing[0]);
  ShowFieldValue(PropField::Overlap, timing[1]);
  ShowFieldValue(PropField::Vel, "");
  ShowFieldValue(PropField::Volume, f[kIntensity]);
  ShowFieldValue(PropField::Modulation, f[kModulation]);
  // Has no box; it is carried along and put back by WriteBackSingle.
  pitchList = f[kPitchList];
  std::string opts;
  for (size_t i = 0; i < f[kNoteOptions].size(); ++i) {
    if (f[kNoteOptions].compare(i, 2, "\\n") == 0) {
      opts += ' ';
      ++i;
    } else {
      opts += f[kNoteOptions][i] == ' ' ? ',' : f[kNoteOptions][i];
    }
  }
  ShowFieldValue(PropField::OtherCommands, opts);
  std::vector<std::string> parts = SplitText(f[kFlags], ",");
  // Missing parts become empty, so the three indexes below exist.
  parts.resize(3);
  ShowFieldValue(PropField::Bre, parts[0] == kDiffer ? parts[0] : parts[0].substr(parts[0].empty() ? 0 : 1));
  noFilter = parts[1] == kDiffer ? TriState::Grayed : parts[1] == "N" ? TriState::Checked : TriState::Unchecked;
  ShowFieldValue(PropField::Flags, parts[2]);
}

void NotePropertyModel::WriteBackSingle(int32_t& note, int32_t& leng, std::string& word,
                                        std::string& data) const {
  word = LineSafeText(GetFieldValue(PropField::Word));
  if (!Box(PropField::Leng).applied) {
    // -1 tells the caller that the length was not set, matching how OpenSingle reads a negative
    // length. In the other branch an unusable number leaves leng as it came in.
    leng = -1;
  } else {
    double n;
    if (ParseDecimal(Box(PropField::Leng).text, n) && n > 0) leng = ClampTo<int32_t>(RoundHalfEven(n * 4));
  }
  note = noteName.empty() ? -1 : NoteNameToNum(noteName);

  // The data stays empty unless something needs storing: a pitch list, a checked N or text in one
  // of the boxes below.
  bool rebuild = !pitchList.empty() || noFilter == TriState::Checked;
  for (PropField f : {PropField::OtherCommands, PropField::Flags, PropField::Bre, PropField::Modulation,
                      PropField::Volume, PropField::Overlap, PropField::Offset})
    if (!Box(f).text.empty()) rebuild = true;
  // In a range, emptying the flags or clearing N is a change too, though it leaves no text behind,
  // so applied boxes and a filter that is not grayed also count.
  if (RangeMode() && (Box(PropField::Flags).applied || Box(PropField::Bre).applied ||
                      noFilter != TriState::Grayed))
    rebuild = true;
  if (!rebuild) {
    data.clear();
    return;
  }
  std::string bre = GetFieldValue(PropField::Bre);
  // Just a number gets the letter; the marker and an empty text pass as they are. A range gives
  // "B50,N,g+5", one note "B50Ng+5".
  std::string part0 = IsNumberText(bre) ? "B" + bre : bre;
  std::string part1 = noFilter == TriState::Checked ? "N" : noFilter == TriState::Grayed ? "*" : "";
  std::string sep = RangeMode() ? "," : "";
  std::string flags = part0 + sep + part1 + sep + GetFieldValue(PropField::Flags);
  const std::string opts = SingleOptionsText();
  data = GetFieldValue(PropField::Offset) + ":" + GetFieldValue(PropField::Overlap) + "\t" +
         GetFieldValue(PropField::Volume) + "\t" + GetFieldValue(PropField::Modulation) + "\t" +
         pitchList + "\t" + flags + "\t" + opts;
}

}  // namespace nesk
