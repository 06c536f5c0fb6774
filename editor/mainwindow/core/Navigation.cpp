/*
 * Moves the piano roll's view and selection through the song and keeps its display options.
 * Handlers registered in the command table change the view's scroll, zoom, row height or modes, or
 * the song's selection, and then redraw the grid before the notes. The scroll bar counts quarter
 * notes while notes are measured in ticks, so positions are divided by the quarter-note length on
 * the way to the bar. The lyric search goes through a replaceable matcher. Handlers keep
 * references to the model and the table, so both must outlive the registered commands.
 */
#include "mainwindow/Navigation.h"

#include <algorithm>
#include <cmath>

#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "pianoroll/RollMenuNames.h"
#include "pianoroll/RollScroll.h"
#include "platform/numfmt.h"
#include "render/RenderCache.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "songdata/NoteData.h"

namespace nesk {

// Scrolls so that the end of the note meets the right edge of the roll. Zoom is ticks per pixel,
// so the usable width times Zoom is the visible span in ticks. Rounding up keeps the note's end
// inside: an end at quarter 20 with 6.5 quarters visible gives 13.5, hence 14. A song shorter than
// the view gives a negative value and scrolls to 0. An index past the last note counts as the last
// note.
bool NoteToRightEdge(RollView& view, const NoteSequence& song, int32_t index, double vscrollWidth) {
  const int32_t last = std::min<int32_t>(index, static_cast<int32_t>(song.Lengs.size()) - 1);
  const double end = static_cast<double>(NoteStart(song, last + 1));
  const double v = std::ceil((end - (view.RollWidth - vscrollWidth) * view.Zoom) / kQuarterNote);
  return view.HScroll1.SetValue(v >= 0 ? ClampTo<int32_t>(static_cast<int64_t>(v)) : 0);
}

// Works on the boxes of the last layout, in pixels from the roll's left edge. A partly visible
// note counts; one that merely touches either edge does not. An index without a box is not
// visible.
bool IsNoteVisible(const RollView& view, const RollLayout& layout, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(layout.NoteLayout.size())) return false;
  const NoteLayoutRec& r = layout.NoteLayout[static_cast<size_t>(index)];
  return r.left + r.width > 0 && r.left < view.RollWidth;
}

namespace {

// ---- Lyric comparison ----------------------------------------------------

std::u32string Folded(std::string_view text) {
  // Decodes UTF-8 by hand and maps each character to one search form, so that width, kana type and
  // ASCII case do not matter.
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. A byte that fits no lead pattern is taken as a
    // character of its own, so the loop moves on even in malformed text.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // The bound on the text's size ends a sequence that is cut off at the end of the string with
    // the bits read so far.
    for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    // The order matters: full-width Ａ (FF21) first becomes A (41), which the last step then turns
    // into a. Katakana カ (30AB) becomes か (304B). Half-width katakana lie outside these ranges and
    // stay as they are.
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;           // full-width ASCII
    if (cp >= 0x30A1 && cp <= 0x30F6) cp -= 0x60;             // katakana as hiragana
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    out += cp;
  }
  return out;
}

// The one matcher shared by the searches, built on first use. By default it looks for the folded
// text anywhere inside the folded lyric, so an empty text would match every lyric.
LyricMatcher& Matcher() {
  static LyricMatcher matcher = [](std::string_view lyric, std::string_view text) {
    return Folded(lyric).find(Folded(text)) != std::u32string::npos;
  };
  return matcher;
}

// ---- The commands ----------------------------------------------------------

bool Sung(const NoteSequence& song, int32_t i) { return !IsRestLyric(song.Words[static_cast<size_t>(i)]); }

// The window's scroll bar is a separate copy of the view's value, so it is updated here before the
// drawing.
void RedrawPair(MainWindowModel& m) {
  m.Window().SetScrollValue(kRollHScroll, m.Roll().View.HScroll1.Value);
  m.DrawRollGrid();
  m.RedrawNotes();
}

// Collapses the selection to one note and makes it the active one. Scrolling and redrawing are
// left to the caller.
void SelectNote(MainWindowModel& m, int32_t j) {
  m.Song().SelStart = m.Song().SelEnd = j;
  m.ActiveNote() = j;
}

// Selects the next sung note after SelStart, stepping over rests. With none left, selection and
// view stay unchanged.
void NextNote(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  RollView& view = m.Roll().View;
  const std::vector<NoteLayoutRec>& layout = m.Roll().Layout.NoteLayout;
  const int32_t count = song.NoteCount();
  if (song.SelStart < 0 || song.SelStart >= count || song.SelStart >= static_cast<int32_t>(layout.size())) return;
  const NoteLayoutRec& box = layout[static_cast<size_t>(song.SelStart)];
  // x follows the right edge of note j in pixels, starting from the selected note's box. Skipped
  // rests add their width too: 480 ticks at Zoom 4 add 120 pixels. The view scrolls only when the
  // found note would end beyond the roll's width.
  double x = box.left + box.width;
  int32_t j = song.SelStart + 1;
  for (; j <= count - 1; ++j) {
    x += song.Lengs[static_cast<size_t>(j)] / view.Zoom;
    if (Sung(song, j)) break;
  }
  if (j > count - 1) return;
  if (x > view.RollWidth) {
    NoteToRightEdge(view, song, j);
    m.Window().SetScrollValue(kRollHScroll, view.HScroll1.Value);
    m.DrawRollGrid();
  }
  SelectNote(m, j);
  m.RedrawNotes();
}

// The mirror of the next-note step: walks back over rests and scrolls only when the found note's
// box starts left of the roll.
void PreviousNote(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  if (song.SelStart <= 0 || song.SelStart >= song.NoteCount()) return;
  const std::vector<NoteLayoutRec>& layout = m.Roll().Layout.NoteLayout;
  for (int32_t j = song.SelStart - 1; j >= 0; --j) {
    if (!Sung(song, j)) continue;
    if (j < static_cast<int32_t>(layout.size()) && layout[static_cast<size_t>(j)].left < 0) {
      ScrollToNote(m.Roll().View, song, j);
      m.Window().SetScrollValue(kRollHScroll, m.Roll().View.HScroll1.Value);
      m.DrawRollGrid();
    }
    SelectNote(m, j);
    m.RedrawNotes();
    return;
  }
}

int32_t FirstSung(const NoteSequence& song) {
  for (int32_t i = 0; i < song.NoteCount(); ++i)
    if (Sung(song, i)) return i;
  return -1;
}

int32_t LastSung(const NoteSequence& song) {
  for (int32_t i = song.NoteCount() - 1; i >= 0; --i)
    if (Sung(song, i)) return i;
  return -1;
}

// Without a text to look for, the focus goes to the entry line so that the user can type one. The
// search starts beside the lower end of the selection and does not wrap around at the ends of the
// song.
void Search(MainWindowModel& m, bool forward) {
  const std::string& text = m.EntryLine();
  if (text.empty()) {
    m.Window().SetFocus(kEntryLine);
    return;
  }
  NoteSequence& song = m.Song();
  int32_t current = std::min(song.SelStart, song.SelEnd);
  if (current >= song.NoteCount()) current = 0;
  const int32_t i = FindLyric(song, current, forward, text, Matcher());
  if (i < 0) {
    m.Ui().MessageBox(GetMessageText("見つかりませんでした。"), "");
    return;
  }
  RollView& view = m.Roll().View;
  // Leaves between half a quarter and one and a half quarters of space before the found note: a
  // start at quarter 10 gives floor(9.5) = 9, one at 10.75 gives 10.
  view.HScroll1.SetValue(ClampTo<int32_t>(Floor(static_cast<double>(NoteStart(song, i)) / kQuarterNote - 0.5)));
  song.SelStart = song.SelEnd = i;
  RedrawPair(m);
}

}  // namespace

// An empty function is ignored, so the stored matcher can always be called.
void SetLyricMatcher(LyricMatcher matcher) {
  if (matcher) Matcher() = std::move(matcher);
}

const LyricMatcher& CurrentLyricMatcher() { return Matcher(); }

// The note at current is never tested itself, so repeating a search moves on from the last hit.
// With current at -1 a forward search starts at note 0, and positions beyond the song are pulled
// back to its ends. The result is -1 when nothing matches.
int32_t FindLyric(const NoteSequence& song, int32_t current, bool forward, std::string_view text,
                  const LyricMatcher& contains) {
  const int32_t last = song.NoteCount() - 1;
  if (forward) {
    for (int32_t i = std::max(current + 1, 0); i <= last; ++i)
      if (contains(song.Words[static_cast<size_t>(i)], text)) return i;
  } else {
    for (int32_t i = std::min(current - 1, last); i >= 0; --i)
      if (contains(song.Words[static_cast<size_t>(i)], text)) return i;
  }
  return -1;
}

// The order is the order of the length list, whose handler uses the list index directly to pick
// the entry.
const std::vector<NoteLengthChoice>& NoteLengthChoices() {
  static const std::vector<NoteLengthChoice> choices = {
      {"L2  ２分音符", 3840}, {"L3  ３連２分", 2560}, {"L4  ４分音符", 1920}, {"L6  ３連４分", 1280},
      {"L8  ８分音符", 960},  {"L12 ３連８分", 640},  {"L16 16分音符", 480},  {"L24 ３連16分", 320},
      {"L32 32分音符", 240},  {"L48 ３連32分", 160},  {"L64 64分音符", 120},
  };
  return choices;
}

// Runs from short to long, opposite to the length choices, so an index of one list must not be
// used in the other: index 2 is 240 here and 1920 there. The entry for no quantizing holds a step
// of 4, not 0.
const std::vector<NoteLengthChoice>& QuantizeChoices() {
  static const std::vector<NoteLengthChoice> choices = {
      {"L64 64分音符", 120}, {"L48 3連32分", 160}, {"L32 32分音符", 240}, {"L24 3連16分", 320},
      {"L16 16分音符", 480}, {"L12 3連8分", 640},  {"L8  8分音符", 960},  {"L6  3連4分", 1280},
      {"L4  4分音符", 1920}, {"（なし）", 4},
  };
  return choices;
}

namespace {

void ShowMode2Controls(MainWindowModel& m, bool on) {
  for (const char* name : {kRenderButton, kTraceToggle, kDefaultPitchCommand}) m.Window().SetCommandVisible(name, on);
}

}  // namespace

// Sets the mode from code rather than by a click. The suppress flag keeps the toggle's handler
// from deleting caches on a held Shift, redrawing or taking the focus; redrawing is therefore up
// to the caller. When the box already has the wanted state no handler runs, so the controls and
// the stored setting are brought in line directly.
void SetMode2Box(MainWindowModel& m, bool on) {
  CommandTable& t = m.Commands();
  m.SuppressClickEvents = true;
  if (t.Checked(kMode2Toggle) != on) {
    t.Trigger(kMode2Toggle);
  } else {
    ShowMode2Controls(m, on);
    EditorSettings().Mode2 = on;
  }
  m.SuppressClickEvents = false;
}

void RegisterNavigationCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kNoteNextCommand, [&m] { NextNote(m); });
  t.Add(kNoteBackCommand, [&m] { PreviousNote(m); });
  t.Add(kFirstNoteCommand, [&m] {
    const int32_t i = FirstSung(m.Song());
    if (i < 0) return;
    ScrollRange& bar = m.Roll().View.HScroll1;
    // Aims one quarter before the first sung note, but not below the bar's minimum. Halves round
    // to even: a note at quarter 4.5 gives 3.5, hence 4. The selection does not change.
    const double v = static_cast<double>(NoteStart(m.Song(), i)) / kQuarterNote - 1;
    bar.SetValue(v > bar.Min ? ClampTo<int32_t>(RoundHalfEven(v)) : bar.Min);
    RedrawPair(m);
  });
  t.Add(kLastNoteCommand, [&m] {
    const int32_t i = LastSung(m.Song());
    if (i < 0) return;
    NoteToRightEdge(m.Roll().View, m.Song(), i);
    RedrawPair(m);
  });
  t.Add(kGotoTopCommand, [&m] {
    m.Roll().View.HScroll1.SetValue(m.Roll().View.HScroll1.Min);
    RedrawPair(m);
  });
  t.Add(kGotoEndCommand, [&m] {
    if (m.Song().NoteCount() < 1) return;
    // The redraw comes from the bar's change only.
    if (ScrollToNote(m.Roll().View, m.Song(), m.Song().NoteCount() - 1)) RedrawPair(m);
  });
  t.Add(kSelectionTopCommand, [&m] {
    if (m.Song().NoteCount() == 0 || m.Song().SelStart >= m.Song().NoteCount()) return;
    ScrollToNote(m.Roll().View, m.Song(), m.Song().SelStart);
    RedrawPair(m);
  });
  t.Add(kSelectionEndCommand, [&m] {
    if (m.Song().NoteCount() == 0 || m.Song().SelStart >= m.Song().NoteCount()) return;
    NoteToRightEdge(m.Roll().View, m.Song(), m.Song().SelEnd);
    RedrawPair(m);
  });
  // The ruler popup's twins of the two items above.
  t.Add(kRulerSelectionTopCommand, [&t] { t.Trigger(kSelectionTopCommand); });
  t.Add(kRulerSelectionEndCommand, [&t] { t.Trigger(kSelectionEndCommand); });
  // Selects from the first to the last sung note, which leaves out rests at both ends but includes
  // those between. One check is enough, since a first sung note implies a last one.
  t.Add(kSelectNotesCommand, [&m] {
    const int32_t i = FirstSung(m.Song()), j = LastSung(m.Song());
    if (i < 0) return;
    m.Song().SelStart = i;
    m.Song().SelEnd = j;
    RedrawPair(m);
  });
  t.Add(kSearchForwardCommand, [&m] { Search(m, true); });
  t.Add(kSearchBackwardCommand, [&m] { Search(m, false); });
}

void RegisterViewCommands(MainWindowModel& m, CommandTable& t) {
  auto redraw = [&m] {
    m.DrawRollGrid();
    m.RedrawNotes();
  };
  // The menu command and the button for one direction are enabled and disabled together.
  auto enableZoom = [&t](bool in, bool enabled) {
    t.SetEnabled(in ? kZoomInCommand : kZoomOutCommand, enabled);
    t.SetEnabled(in ? kZoomInButton : kZoomOutButton, enabled);
  };
  // A smaller Zoom means fewer ticks per pixel, so zooming in counts down by 1 to 1 and then takes
  // a last step to 0.5, where zooming in is disabled. Each step in makes zooming out possible
  // again.
  t.Add(kZoomInCommand, [&m, redraw, enableZoom] {
    float& zoom = m.Roll().View.Zoom;
    if (zoom > 1) {
      zoom -= 1;
    } else if (zoom > 0.5f) {
      zoom = 0.5f;
      enableZoom(true, false);
    }
    enableZoom(false, true);
    redraw();
  });
  t.Add(kZoomOutCommand, [&m, redraw, enableZoom] {
    float& zoom = m.Roll().View.Zoom;
    // From 0.5 the step goes to 1, not 1.5, which brings the scale back to whole numbers. The
    // exact comparison works because 0.5 is represented exactly in a float. At 8 zooming out is
    // disabled.
    if (zoom == 0.5f) {
      zoom = 1;
    } else if (zoom < 8) {
      zoom += 1;
      if (zoom == 8) enableZoom(false, false);
    }
    enableZoom(true, true);
    redraw();
  });
  t.Add(kZoomInButton, [&t, &m] {
    t.Trigger(kZoomInCommand);
    m.Window().SetFocus(kRollSurface);
  });
  t.Add(kZoomOutButton, [&t, &m] {
    t.Trigger(kZoomOutCommand);
    m.Window().SetFocus(kRollSurface);
  });
  auto rowHeight = [&m, redraw](int delta) {
    int16_t& h = m.Roll().View.RowHeight;
    // The sum is limited as an int before it is narrowed to 16 bits. A height of 350 grows to 360,
    // not 380.
    h = static_cast<int16_t>(std::clamp(h + delta, 150, 360));
    redraw();
    m.Window().SetFocus(kRollSurface);
  };
  t.Add(kTallerRowsCommand, [rowHeight] { rowHeight(30); });
  t.Add(kShorterRowsCommand, [rowHeight] { rowHeight(-30); });
  t.Add(kTallerRowsButton, [rowHeight] { rowHeight(30); });
  t.Add(kShorterRowsButton, [rowHeight] { rowHeight(-30); });
  t.Add(kThreeBeatsCommand, [&m, &t, redraw] {
    m.Roll().View.BeatsPerMeasure = 3;
    t.SetChecked(kThreeBeatsCommand, true);
    t.SetChecked(kFourBeatsCommand, false);
    redraw();
  });
  t.Add(kFourBeatsCommand, [&m, &t, redraw] {
    m.Roll().View.BeatsPerMeasure = 4;
    t.SetChecked(kFourBeatsCommand, true);
    t.SetChecked(kThreeBeatsCommand, false);
    redraw();
  });
  t.SetChecked(kFourBeatsCommand, true);

  // The curve view: the check box and the menu's check always agree.
  t.AddToggle(kShowCurveToggle, [&m, &t, redraw] {
    const bool on = t.Checked(kShowCurveToggle);
    t.SetChecked(kShowCurveCommand, on);
    m.Roll().View.ShowCurve = on;
    if (m.SuppressClickEvents) return;
    redraw();
    m.Window().SetFocus(kRollSurface);
  });
  t.Add(kShowCurveCommand, [&t, redraw] {
    const bool on = !t.Checked(kShowCurveCommand);
    // Triggering the box, rather than just setting its check, runs the handler that updates the
    // view's flag.
    if (t.Checked(kShowCurveToggle) != on) t.Trigger(kShowCurveToggle);
    t.SetChecked(kShowCurveCommand, on);
    redraw();
  });
  t.AddToggle(kShowParamsToggle, [&m, &t, redraw] {
    m.Roll().View.ShowNoteParams = t.Checked(kShowParamsToggle) ? 1 : 0;
    redraw();
    m.Window().SetFocus(kRollSurface);
  });
  t.AddToggle(kTraceToggle, [&m, redraw] {
    if (m.SuppressClickEvents) return;
    redraw();
    m.Window().SetFocus(kRollSurface);
  });
  // Switching mode 2 on also shows the curve, while switching it off leaves the curve view as it
  // is. Controls and setting are updated before the suppress test; cache deletion, redraw and
  // focus belong to a real click.
  t.AddToggle(kMode2Toggle, [&m, &t, redraw] {
    const bool on = t.Checked(kMode2Toggle);
    ShowMode2Controls(m, on);
    if (on && !t.Checked(kShowCurveToggle)) t.Trigger(kShowCurveToggle);
    EditorSettings().Mode2 = on;
    if (m.SuppressClickEvents) return;
    // Shift held: the project's cached renders go (render-cache files only).
    if (m.Window().ShiftHeld()) DeleteAllCacheFiles(CacheFolderOf(m.Project().CacheDir, TempDir()));
    redraw();
    m.Window().SetFocus(kRollSurface);
  });

  // Select (0) or draw (1): the pointer over the roll shows which.
  t.AddIndexed(kModeButtons, [&m](int32_t index) {
    if (index != 0 && index != 1) return;
    m.Roll().View.DrawMode = index == 1;
    m.Window().SetListIndex(kModeButtons, index);
    m.Window().SetRollCursor(index == 1 ? RollCursor::Draw : RollCursor::Arrow);
    m.Window().SetFocus(kRollSurface);
  });
  // The chosen length goes to both the view and the project, whereas the quantize step below is
  // kept in the view only. An index outside the list changes nothing.
  t.AddIndexed(kLengthList, [&m](int32_t index) {
    const std::vector<NoteLengthChoice>& choices = NoteLengthChoices();
    if (index < 0 || index >= static_cast<int32_t>(choices.size())) return;
    m.View().LengthIndex = index;
    m.View().DefaultLength = choices[static_cast<size_t>(index)].Length;
    m.Project().DefaultLength = m.View().DefaultLength;
  });
  t.AddIndexed(kQuantizeList, [&m](int32_t index) {
    const std::vector<NoteLengthChoice>& choices = QuantizeChoices();
    if (index < 0 || index >= static_cast<int32_t>(choices.size())) return;
    m.View().QuantizeIndex = index;
    m.View().Quantize = choices[static_cast<size_t>(index)].Length;
  });
  // Only panel 4 answers a click: it switches the multi-move mode.
  t.AddIndexed(kStatusBar, [&m](int32_t panel) {
    if (panel != 4) return;
    bool& multiMove = EditorSettings().MultiMove;
    multiMove = !multiMove;
    m.Window().SetStatusPanel(4, multiMove ? "M" : "");
  });
}

}  // namespace nesk
