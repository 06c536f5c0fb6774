// The mode-2 pitch dialog's model and the note changes its OK makes: fields
// and sliders kept in step, the presets, opening on one note, a range or the
// stored defaults, and the portamento and vibrato options written to notes.

#include "notedialogs/Mode2Dialog.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

// A whole number of a text, as a 16-bit field holds it: typed values beyond
// the range are held at its ends.
int WholeField(const std::string& text) { return ClampTo<int16_t>(RoundHalfEven(Val(text))); }

// The items of a text split at a separator; an empty text has none.
std::vector<std::string> Items(std::string_view text, std::string_view sep) {
  if (text.empty()) return {};
  return SplitText(text, sep);
}

std::string NumberText(const std::string& text) { return DoubleText(Val(text)); }

}  // namespace

// Rows follow Mode2Field, whose values also index fieldText and slider: portamento start and
// width, then vibrato length, cycle and depth.
const Mode2Slider& Mode2SliderOf(Mode2Field f) {
  static const Mode2Slider sliders[kMode2FieldCount] = {
      {-200, 200, 5, 80, 20}, {20, 320, 5, 60, 20}, {10, 100, 5, 10, 5}, {64, 512, 4, 32, 32}, {10, 200, 5, 10, 5}};
  return sliders[static_cast<int>(f)];
}

const std::vector<std::string>& Mode2Model::PortamentoPresets() {
  static const std::vector<std::string> items = {"中央 - 50ms",  "早い - 50ms",  "遅い - 50ms",
                                                 "中央 - 100ms", "早い - 100ms", "遅い - 100ms",
                                                 "中央 - 200ms", "早い - 200ms", "遅い - 200ms"};
  return items;
}

// The list is a grid: position / 3 picks the width and position % 3 the placement. The three
// placements centre the portamento on the note's start, end it there, or begin it there. Position
// 4 gives width 100 and start -100; a position outside the list counts as 0.
void Mode2Model::ApplyPortamentoPreset(int position, int& start, int& width) {
  if (position < 0 || position > 8) position = 0;
  static const int widths[3] = {50, 100, 200};
  width = widths[position / 3];
  switch (position % 3) {
    case 0: start = -width / 2; break;
    case 1: start = -width; break;
    default: start = 0; break;
  }
}

// Each entry is a name followed by the eight vibrato values in the order of SetVbrText.
const std::vector<std::string>& Mode2Model::VibratoPresets() {
  static const std::vector<std::string> items = {"デフォルト,65,180,35,20,20,0,0,100",
                                                 "深め,65,210,55,20,20,0,0,200", "浅め,65,165,20,20,20,0,0,50"};
  return items;
}

const std::vector<std::string>& Mode2Model::ExcludeItems() {
  static const std::vector<std::string> items = {"除外：なし",   "8分音符未満", "8分音符以下",
                                                 "4分音符未満", "4分音符以下", "2分音符未満",
                                                 "2分音符以下", "全音符未満",  "全音符以下"};
  return items;
}

// "Below" entries are one unit short of the note value, so that one test,
// length <= 4 * value, serves both "below" and "up to".
int Mode2Model::ExcludeValue(int position) {
  // With four song units to one of these, 240 stands for a length of 960. Position 1 gives 239,
  // whose limit of 956 lets a 960 note keep its vibrato; position 2 does not.
  static const int values[9] = {0, 239, 240, 479, 480, 959, 960, 1919, 1920};
  return position >= 0 && position < 9 ? values[position] : 0;
}

// A hidden list gives 0, which excludes no note of positive length.
int Mode2Model::ExcludeLength() const { return excludeVisible ? ExcludeValue(exclude) : 0; }

// The order is that of the values in a note's VBR option, and SetVbrText must use the same one.
std::array<std::string, 8> Mode2Model::VbrTexts() const {
  return {fieldText[2], fieldText[3], fieldText[4], vStart, vEnd, vPhase, vHeight, vIntensity};
}

void Mode2Model::SetVbrText(int item, const std::string& text) {
  switch (item) {
    case 0: SetFieldText(Mode2Field::VLength, text); break;
    case 1: SetFieldText(Mode2Field::VCycle, text); break;
    case 2: SetFieldText(Mode2Field::VDepth, text); break;
    case 3: vStart = text; break;
    case 4: vEnd = text; break;
    case 5: vPhase = text; break;
    case 6: vHeight = text; break;
    case 7: vIntensity = text; break;
    default: break;
  }
}

// ---- reactions ----

void Mode2Model::SetFieldText(Mode2Field f, const std::string& text) {
  // Returning here also leaves the portamento option alone, which FieldChanged would switch to
  // Custom.
  if (fieldText[static_cast<int>(f)] == text) return;  // an unchanged text raises no change
  FieldChanged(f, text);
}

// Takes typed text, rewrites it as a whole number and moves the slider. The text may lie beyond
// the slider's range: a start of 500 stays 500 while the slider stops at 200.
void Mode2Model::FieldChanged(Mode2Field f, const std::string& text) {
  int i = static_cast<int>(f);
  fieldText[i] = text;
  if (f == Mode2Field::PorStart || f == Mode2Field::PorWidth) option = PortamentoOption::Custom;
  // While guard_ is set, a nested change stores its text but does not start another round between
  // field and slider.
  if (guard_) return;
  guard_ = true;
  int n = WholeField(text);
  fieldText[i] = std::to_string(n);
  const Mode2Slider& s = Mode2SliderOf(f);
  slider[i] = std::clamp(n, s.min, s.max);
  guard_ = false;
}

// The reverse of FieldChanged: the value is held to the slider's range first, so the text written
// here lies within it.
void Mode2Model::SliderMoved(Mode2Field f, int value) {
  int i = static_cast<int>(f);
  const Mode2Slider& s = Mode2SliderOf(f);
  slider[i] = std::clamp(value, s.min, s.max);
  if (f == Mode2Field::PorStart || f == Mode2Field::PorWidth) option = PortamentoOption::Custom;
  if (guard_) return;
  guard_ = true;
  fieldText[i] = std::to_string(slider[i]);
  guard_ = false;
}

// Pulls a vibrato field back to its slider: a depth of 300 has its slider at 200, and the text
// becomes 200. Portamento fields may keep values beyond their sliders.
void Mode2Model::FieldLostFocus(Mode2Field f) {
  if (guard_) return;
  if (f != Mode2Field::VLength && f != Mode2Field::VCycle && f != Mode2Field::VDepth) return;
  int i = static_cast<int>(f);
  if (WholeField(fieldText[i]) != slider[i]) SetFieldText(f, std::to_string(slider[i]));
}

// The start and width fields are not filled here; the preset is worked out from pPreset when OK is
// applied.
void Mode2Model::PortamentoPresetClicked(int position) {
  pPreset = position;
  option = PortamentoOption::Preset;
}

void Mode2Model::PointCountEdited(const std::string& text) {
  pointCount = text;
  option = PortamentoOption::PointAdd;
}

void Mode2Model::VibratoPresetChosen(int position) {
  if (position < 0 || position >= static_cast<int>(VibratoPresets().size())) return;
  vPreset = position;
  std::vector<std::string> items = SplitText(VibratoPresets()[position], ",");
  items.resize(9);
  // Item 0 is the preset's name, hence the shift by one.
  for (int k = 0; k < 8; ++k) SetVbrText(k, items[k + 1]);
}

// The third state, Grayed, means leave as it is: ApplyOk and the default setters have no branch
// for it.
TriState Mode2Model::ClickCycle(TriState atPress) {
  switch (atPress) {
    case TriState::Unchecked: return TriState::Checked;
    case TriState::Checked: return TriState::Grayed;
    default: return TriState::Unchecked;
  }
}

void Mode2Model::FillVibrato(const std::string& text) {
  std::vector<std::string> items = Items(text, " ");
  // A short or empty text leaves all eight fields as they were.
  if (items.size() < 8) return;
  for (int k = 0; k < 8; ++k) SetVbrText(k, items[k]);
}

// The stored length is in the song's units, four to each unit of the list.
void Mode2Model::SelectExcludeByStored(int32_t stored) {
  for (int k = 0; k < 9; ++k) {
    if (ExcludeValue(k) * 4 == stored) {
      exclude = k;
      return;
    }
  }
}

// ---- opening ----

void Mode2Model::Open(int32_t st, int32_t en, const NoteSequence& song) {
  *this = Mode2Model();
  const EditorSettingsData& set = EditorSettings();
  std::vector<std::string> widths, vbr;
  int start = 0;
  if (st < 0) {
    mode = Mode2Mode::Defaults;
    widths = Items(set.Mode2PBW, " ");
    start = ClampTo<int16_t>(RoundHalfEven(Val(set.Mode2PBS)));
    vbr = Items(set.Mode2VBR, " ");
    caption = "ピッチコントロールのデフォルト値";
  } else {
    std::string data;
    if (st == en) {
      mode = Mode2Mode::OneNote;
      // An index past the last note leaves data empty, and the dialog opens as for a note without
      // pitch options.
      if (st < song.NoteCount()) data = song.Datas[st];
    } else {
      mode = Mode2Mode::SeveralNotes;
      caption = "ピッチコントロール（複数選択）";
    }
    widths = Items(GetNoteOption(data, "PBW"), " ");
    start = ClampTo<int16_t>(RoundHalfEven(Val(GetNoteOption(data, "PBS"))));
    vbr = Items(GetNoteOption(data, "VBR"), " ");
  }

  auto fillDefaults = [&] {
    // With no default start stored, the fields keep their initial values.
    if (set.Mode2PBS.empty()) return;
    SetFieldText(Mode2Field::PorStart, NumberText(set.Mode2PBS));
    SetFieldText(Mode2Field::PorWidth, NumberText(set.Mode2PBW));
  };

  if (mode == Mode2Mode::SeveralNotes) {
    excludeVisible = true;
    exclude = 0;
    fillDefaults();
    // The notes of a range may differ, so their options are not read. Both boxes start Grayed, and
    // OK changes nothing until one is set.
    portamento = TriState::Grayed;
    vibrato = TriState::Grayed;
    FillVibrato(set.Mode2VBR);
    SelectExcludeByStored(set.Mode2VBRExclude);
    return;
  }

  if (mode == Mode2Mode::OneNote) {
    exclude = 0;
    excludeVisible = false;
  } else {
    excludeVisible = true;
    SelectExcludeByStored(set.Mode2VBRExclude);
  }
  noteModeControlsVisible = mode != Mode2Mode::Defaults;
  // The number of widths tells the kind of portamento: none means no portamento, one a plain start
  // and width, and more a curve of points.
  if (widths.empty()) {
    option = PortamentoOption::Preset;
    portamento = TriState::Unchecked;
    // Runs after the option is set, because a default that differs from the field's text switches
    // the option to Custom.
    fillDefaults();
  } else if (widths.size() == 1) {
    portamento = TriState::Checked;
    option = PortamentoOption::Custom;
    SetFieldText(Mode2Field::PorStart, std::to_string(start));
    SetFieldText(Mode2Field::PorWidth, NumberText(widths[0]));
  } else {
    portamento = TriState::Checked;
    option = PortamentoOption::PointAdd;
    // Widths lie between points, so three widths make four points.
    pointCount = std::to_string(widths.size() + 1);
  }
  if (vbr.size() < 8) {
    vibrato = TriState::Unchecked;
    // The box stays unchecked, but the stored defaults are ready in the fields if the user checks
    // it.
    FillVibrato(set.Mode2VBR);
  } else {
    vibrato = TriState::Checked;
    for (int k = 0; k < 8; ++k) SetVbrText(k, vbr[k]);
  }
}

// ---- defaults ----

void Mode2Model::SetPortamentoDefault() {
  EditorSettingsData& set = EditorSettings();
  if (portamento == TriState::Checked) {
    int s = 0, w = 0;
    if (option == PortamentoOption::Preset) {
      ApplyPortamentoPreset(pPreset, s, w);
    } else {
      s = WholeField(fieldText[0]);
      w = WholeField(fieldText[1]);
    }
    set.Mode2PBS = std::to_string(s);
    set.Mode2PBW = std::to_string(w);
  } else if (portamento == TriState::Unchecked) {
    set.Mode2PBS.clear();
    set.Mode2PBW.clear();
  }
}

void Mode2Model::UpdateVibratoDefault() {
  EditorSettingsData& set = EditorSettings();
  if (vibrato == TriState::Checked) {
    std::string v;
    for (const std::string& t : VbrTexts()) v += (v.empty() ? "" : " ") + NumberText(t);
    set.Mode2VBR = v;
  } else if (vibrato == TriState::Unchecked) {
    set.Mode2VBR.clear();
  }
  // Stored in song units whatever the state of the vibrato box; SelectExcludeByStored reverses the
  // factor of 4.
  set.Mode2VBRExclude = 4 * ExcludeLength();
}

// ---- OK on the notes ----

void Mode2Model::ApplyOk(int32_t st, int32_t en, NoteSequence& song, Mode2Host& host) {
  if (mode == Mode2Mode::Defaults) {
    SetPortamentoDefault();
    UpdateVibratoDefault();
    return;
  }
  // Past this point each index from st to en names an existing note.
  if (st < 0 || en >= song.NoteCount() || st > en) return;
  if (portamento == TriState::Unchecked) {
    for (int32_t i = st; i <= en; ++i) {
      if (IsRestLyric(song.Words[i])) continue;
      SetNoteOption(song.Datas[i], "PBW", "");
      SetNoteOption(song.Datas[i], "PBY", "");
      SetNoteOption(song.Datas[i], "PBS", "");
    }
  } else if (portamento == TriState::Checked) {
    if (option == PortamentoOption::PointAdd) {
      SetMode2PortamentoPoints(st, en, pointCount, kinto, song, host);
    } else {
      int s = -20, w = 40;
      if (option == PortamentoOption::Preset) {
        ApplyPortamentoPreset(pPreset, s, w);
      } else if (option == PortamentoOption::Custom) {
        s = WholeField(fieldText[0]);
        w = WholeField(fieldText[1]);
      }
      ApplyMode2Portamento(st, en, s, w, song, host);
    }
  }
  if (vibrato == TriState::Unchecked) {
    for (int32_t i = st; i <= en; ++i)
      if (!IsRestLyric(song.Words[i])) SetNoteOption(song.Datas[i], "VBR", "");
  } else if (vibrato == TriState::Checked) {
    ApplyMode2Vibrato(st, en, VbrTexts(), ExcludeLength(), song);
  }
}

// Writes one start and one width in milliseconds to each note, adapted to its surroundings by
// three factors: r for the interval, f for the previous note's length and g for the note's own
// length.
void ApplyMode2Portamento(int32_t st, int32_t en, double s, double w, NoteSequence& song, Mode2Host& host) {
  float t = host.GetTempo(st);
  for (int32_t i = st; i <= en; ++i) {
    // A width of 0 or less, or a tempo that gives no length, leaves the note as it is.
    if (!IsRestLyric(song.Words[i]) && w > 0 && t > 0) {
      std::vector<std::string> p = SplitText(GetNoteOption(song.Datas[i], "PBS"), ";");
      double r = 1, f = 1;
      if (st < en && i >= 1) {
        // Wider intervals get a longer portamento: 12 semitones give r = 2. A single note or a
        // preceding rest leaves r at 1.
        if (!IsRestLyric(song.Words[i - 1])) r = std::pow(2.0, std::abs(song.Notes[i - 1] - song.Notes[i]) / 12.0);
        double h = LengthToMs(song.Lengs[i - 1], t) * 0.5;
        // The lead may take up at most half the previous note: a start of -50 after an 80 ms note
        // gives f = 40 / 50 = 0.8, so the start becomes -40 before r is applied.
        if (-s > 0 && h < -s) f = h / (-s);
      }
      double c = LengthToMs(song.Lengs[i], t) * 0.5;
      double g = 1;
      // If the end would pass the middle of the note, the width is cut to half the note's length.
      // With start -40, width 100 and an 80 ms note, the end at 60 passes 40, so g = 0.4 and the
      // width is 40, again before r.
      if (s * f + w > c) g = c / w;
      SetNoteOption(song.Datas[i], "PBW", std::to_string(static_cast<long long>(std::floor(w * r * g))));
      // Just the first item is replaced; what follows a semicolon in PBS is kept.
      p[0] = std::to_string(static_cast<long long>(std::floor(s * r * f)));
      SetNoteOption(song.Datas[i], "PBS", JoinText(p, ";"));
      // A single width has no inner points, so heights left from an earlier curve must go.
      SetNoteOption(song.Datas[i], "PBY", "");
    }
    // Outside the test above, so a tempo carried by a rest is picked up too.
    std::string tempo = GetNoteOption(song.Datas[i], "tempo");
    if (!tempo.empty()) t = static_cast<float>(Val(tempo));
  }
}

// Gives each note a curve with the asked number of points. With even set, the widths are spread
// evenly over the span; otherwise existing widths are kept and missing ones added.
void SetMode2PortamentoPoints(int32_t st, int32_t en, const std::string& countText, bool even,
                              NoteSequence& song, Mode2Host& host) {
  // The count is read from the first two characters only.
  std::string head;
  for (size_t k = 0, chars = 0; k < countText.size() && chars < 2; ++chars) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(countText[k]);
    // The length comes from the UTF-8 lead byte, so a multi-byte character is taken whole and
    // never split.
    if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
    head += countText.substr(k, len);
    k += len;
  }
  // At least 2 points means at least one width, which the index n - 2 below relies on.
  int n = static_cast<int>(std::clamp<int64_t>(RoundHalfEven(Val(head)), 2, 50));
  float t = host.GetTempo(st);
  for (int32_t i = st; i <= en; ++i) {
    std::string tempo = GetNoteOption(song.Datas[i], "tempo");
    if (!tempo.empty()) t = static_cast<float>(Val(tempo));
    if (IsRestLyric(song.Words[i]) || !(t > 0)) continue;
    std::string& data = song.Datas[i];
    std::vector<std::string> w = Items(GetNoteOption(data, "PBW"), " ");
    std::vector<std::string> y = Items(GetNoteOption(data, "PBY"), " ");
    std::vector<std::string> p = Items(GetNoteOption(data, "PBS"), ";");
    double s = 0;
    if (p.empty()) {
      // Without a PBS option the start is 0, and one item is added so that p[0] can be written
      // below.
      p.push_back("");
    } else {
      s = static_cast<double>(RoundHalfEven(Val(p[0])));
    }
    // The note already has the asked number of points, so its hand-made widths stay as they are.
    if (static_cast<int>(w.size()) == n - 1 && !even) continue;
    // Growing adds empty items, which the loops below fill; shrinking drops the last ones.
    w.resize(n - 1);
    y.resize(n - 1);
    // The span runs from the portamento's start to the note's end: 480 ms with a start of -20
    // gives 500.
    float a = LengthToMsF(song.Lengs[i], t) - static_cast<float>(s);
    if (!even) {
      for (int j = 0; j < n - 1; ++j) {
        // An empty width marks a new point, which gets 50 ms at height 0.
        if (w[j].empty()) {
          w[j] = "50";
          y[j] = "0";
        }
      }
    } else {
      // Rounding the running end rather than each width keeps the widths'
      // sum equal to the whole span.
      int64_t prev = 0;
      for (int j = 0; j < n - 1; ++j) {
        // For a span of 100 and four points the ends are 33, 67 and 100, giving widths 33, 34 and
        // 33.
        int64_t q = RoundHalfEven(double(a) * (j + 1) / (n - 1));
        w[j] = std::to_string(q - prev);
        prev = q;
        if (y[j].empty()) y[j] = "0";
      }
    }
    // The last segment ends on the note's own pitch, so it has no height.
    y[n - 2].clear();
    SetNoteOption(data, "PBW", JoinText(w, " "));
    // The trim removes the separator left before the emptied last height; with two points PBY
    // becomes empty.
    SetNoteOption(data, "PBY", TrimBlanks(JoinText(y, " ")));
    p[0] = DoubleText(s);
    SetNoteOption(data, "PBS", JoinText(p, ";"));
    // Called last, once the note's data carries the new widths and start.
    host.NormalizePBW(song.Lengs[i], data, t);
  }
}

// Writes the same eight values to each note that is not a rest. A note at or below the limit has
// its VBR emptied, even if it had one before: a limit of 240 covers lengths up to 960.
void ApplyMode2Vibrato(int32_t st, int32_t en, const std::array<std::string, 8>& values, int excludeLength,
                       NoteSequence& song) {
  std::string v;
  for (const std::string& t : values) v += (v.empty() ? "" : " ") + NumberText(t);
  for (int32_t i = st; i <= en; ++i) {
    if (IsRestLyric(song.Words[i])) continue;
    if (song.Lengs[i] <= 4 * excludeLength)
      SetNoteOption(song.Datas[i], "VBR", "");
    else
      SetNoteOption(song.Datas[i], "VBR", v);
  }
}

}  // namespace nesk
