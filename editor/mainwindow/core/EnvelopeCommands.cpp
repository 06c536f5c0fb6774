// The envelope and correction commands of the selection: the cross-fade
// envelopes of neighbouring notes (two forms), the cross-fade optimisation
// of start points from the cached renders, the envelope reset, the envelope
// dialog of one note, the parameter correction that writes into each note
// the timings and envelope the render would use, and the stretch correction
// of the voice bank's timings by the sample's pitch. Each is one
// history step; the cached renders of a note go when the change alters what
// the resampler makes of it and stay when only the wave tool is affected.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include <string>

#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/EnvelopeCommands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "pianoroll/RollMenuNames.h"
#include "platform/numfmt.h"
#include "render/CrossFade.h"
#include "render/EnvelopeFit.h"
#include "render/RenderCache.h"
#include "services/Instance.h"
#include "services/NoteNames.h"
#include "services/WaitFlags.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/FreqTableFile.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {

namespace {

constexpr const char* kCrLf = "\r\n";

// Before and after lines of the notes first..last whose line changed.
struct ChangedLines {
  std::string undo, redo;
  std::vector<int32_t> notes;
  void Add(int32_t i, const std::string& before, const std::string& after) {
    if (before == after) return;
    undo += before + kCrLf;
    redo += after + kCrLf;
    notes.push_back(i);
  }
  // Records the changed lines as one step with the caption and sets the
  // modified mark; false when no line changed.
  bool Record(SongEditor& editor, const std::string& caption) const {
    if (notes.empty()) return false;
    editor.PushUndoStep(undo, redo, caption);
    editor.SetModified(true);
    return true;
  }
};

std::vector<std::string> LinesOf(const SongEditor& ed, int32_t first, int32_t last) {
  std::vector<std::string> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(ed.PropLine(i));
  return v;
}

// Int(v * 1000) / 1000 as a Single, in its shortest text.
std::string Thousandths(float v) {
  // The product is a Single, as the stored value is: 22.857 stays 22.857.
  const float scaled = v * 1000.0f;
  const float t = static_cast<float>(Floor(scaled)) / 1000.0f;
  return FloatText(t);
}

}  // namespace

bool ChangesRender(const std::string& before, const std::string& after) {
  std::string a = before, b = after;
  SetNoteOption(a, "env", "");
  SetNoteOption(b, "env", "");
  return a != b;
}

bool SelectionRange(const NoteSequence& song, int32_t& first, int32_t& last) {
  first = std::min(song.SelStart, song.SelEnd);
  last = std::min(std::max(song.SelStart, song.SelEnd), song.NoteCount() - 1);
  return first >= 0 && first <= last && first < song.NoteCount();
}

namespace {

// The selected notes first..last, with the song's arrays made equal in
// length; false when no note is selected.
bool TakeSelection(NoteSequence& song, int32_t& first, int32_t& last) {
  if (!SelectionRange(song, first, last)) return false;
  song.EqualizeArrays();
  return true;
}

}  // namespace

void ApplyCrossFadeEnvelopes(MainWindowModel& m, CrossFadeForm form) {
  NoteSequence& song = m.Song();
  int32_t first, last;
  if (!TakeSelection(song, first, last)) return;
  const int32_t from = std::max(first - 1, 0);
  const std::vector<std::string> before = LinesOf(m.Editor(), from, last);
  for (int32_t i = std::max(first, 1); i <= last; ++i)
    SetCrossFadeEnvelope(i - 1, song.Words, song.Notes, song.Datas, form);
  ChangedLines ch;
  for (int32_t i = from; i <= last; ++i)
    ch.Add(i, before[static_cast<size_t>(i - from)], m.Editor().PropLine(i));
  // Only the envelopes changed: the wave tool applies them, so the renders
  // stay valid.
  if (!ch.Record(m.Editor(), GetMessageText("クロスフェードのエンベロープ"))) return;
  RedrawPair(m);
}

void ResetEnvelopes(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  int32_t first, last;
  if (!TakeSelection(song, first, last)) return;
  const std::string env = EditorSettings().DefaultEnv;
  ChangedLines ch;
  for (int32_t i = first; i <= last; ++i) {
    const std::string before = m.Editor().PropLine(i);
    SetNoteOption(song.Datas[static_cast<size_t>(i)], "env", env);
    ch.Add(i, before, m.Editor().PropLine(i));
  }
  if (!ch.Record(m.Editor(), GetMessageText("エンベロープのリセット"))) return;
  RedrawPair(m);
}

void ApplyEnvelopeEdit(std::string& data, const std::string& env, const std::string& pre,
                       const std::string& ovl, const std::string& velocity) {
  NoteDataFields f = SplitNoteData(data);
  std::vector<std::string> items = SplitText(f[kNoteOptions], kOptionSeparator);
  bool found = false;
  for (std::string& item : items) {
    if (item.rfind("env=", 0) != 0) continue;
    found = true;
    item = env.empty() ? std::string() : "env=" + env;
  }
  if (!env.empty() && !found) {
    if (items.size() == 1 && items[0].empty())
      items[0] = "env=" + env;
    else
      items.push_back("env=" + env);
  }
  f[kNoteOptions] = JoinText(items, kOptionSeparator);
  f[kNoteTiming] = pre + ":" + ovl + (velocity.empty() ? std::string() : ":" + velocity);
  data = JoinNoteData(f);
}

void EditEnvelopeOfNote(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  if (song.NoteCount() <= 0 || song.SelStart != song.SelEnd || song.SelStart < 0 ||
      song.SelStart >= song.NoteCount())
    return;
  song.EqualizeArrays();
  const int32_t s = song.SelStart;
  const size_t us = static_cast<size_t>(s);
  const std::array<std::string, 3> timing = SplitNoteTiming(GetNoteDataField(song.Datas[us], kNoteTiming));
  EnvelopeDialogArgs a;
  a.Pre = timing[0].empty() ? std::string() : DoubleText(Val(timing[0]));
  a.Ovl = timing[1].empty() ? std::string() : DoubleText(Val(timing[1]));
  a.Tempo = m.GetTempo(s);
  a.Length = song.Lengs[us];
  const std::string undo = m.Editor().PropLine(s);
  float tempo = 0, stp = 0;
  GetOptions(song.Datas[us], tempo, stp, a.Env);
  GetNoteOtoEntry(song.Notes[us], song.Words[us], a.Pre0, a.Ovl0);
  if (s + 1 < song.NoteCount())
    GetPreOverlap(song.Datas[us + 1], song.Notes[us + 1], song.Words[us + 1], a.Pre1, a.Ovl1);
  const std::string pre = a.Pre, ovl = a.Ovl;
  const std::string dataBefore = song.Datas[us];
  if (!m.Ui().ShowEnvelopeDialog(a)) return;
  // The dialog does not show the velocity part: it stays unless the timings
  // themselves were edited.
  const bool timingKept = a.Pre == pre && a.Ovl == ovl;
  ApplyEnvelopeEdit(song.Datas[us], a.Env, a.Pre, a.Ovl, timingKept ? timing[2] : std::string());
  const std::string redo = m.Editor().PropLine(s);
  if (undo == redo) return;
  if (ChangesRender(dataBefore, song.Datas[us])) m.DeleteNoteCache(s);
  m.Editor().SetModified(true);
  m.Editor().PushUndoStep(undo + kCrLf, redo + kCrLf, GetMessageText("エンベロープ"));
  RedrawPair(m);
}

bool CorrectNoteParams(NoteSequence& song, int32_t i, float T) {
  const size_t ui = static_cast<size_t>(i);
  auto L = [&](int32_t k) { return static_cast<float>(LengthToMs(song.Lengs[static_cast<size_t>(k)], T)); };
  auto preOvl = [&](int32_t k, float& pre, float& ovl) {
    const size_t uk = static_cast<size_t>(k);
    pre = ovl = 0;
    GetPreOverlap(song.Datas[uk], song.Notes[uk], song.Words[uk], pre, ovl);
  };
  // A scale factor that is only taken when the difference is not zero, so
  // there is never a division by zero (the room is negative only for a note
  // of a negative length).
  auto scaleInto = [](float room, float& pre, float& ovl) {
    if (pre - ovl > room && pre - ovl != 0) {
      const float k = room / (pre - ovl);
      pre *= k;
      ovl *= k;
      return k;
    }
    return 1.0f;
  };
  const std::string before = song.Datas[ui];
  const int32_t n = song.NoteCount();
  const float Li = L(i);
  float pre, ovl;
  preOvl(i, pre, ovl);
  float stp = static_cast<float>(Val(GetNoteOption(song.Datas[ui], "stp")));
  if (i >= 1 && pre - ovl > L(i - 1) / 2 && pre - ovl != 0) {
    const float k = (L(i - 1) * 0.5f) / (pre - ovl);
    stp = (1 - k) * pre + stp;
    pre *= k;
    ovl *= k;
  }
  float preN = 0, ovlN = 0;
  if (i + 1 < n) {
    float Ln = L(i + 1);
    preOvl(i + 1, preN, ovlN);
    scaleInto(Li * 0.5f, preN, ovlN);
    float preN2 = 0, ovlN2 = 0;
    if (i + 2 < n) {
      preOvl(i + 2, preN2, ovlN2);
      scaleInto(Ln * 0.5f, preN2, ovlN2);
    }
    if (ovlN2 < preN2) Ln = Ln - preN2 + ovlN2;
    if (ovlN - preN > Ln) ovlN = preN + Ln;
  }
  const float P = ovlN >= preN ? Li : Li - preN + ovlN;
  if (ovl - pre > P) ovl = pre + P;
  std::string& data = song.Datas[ui];
  SetNoteOption(data, "stp", Thousandths(stp));
  SetNoteDataField(data, kNoteTiming, Thousandths(pre) + ":" + Thousandths(ovl));
  std::string env = GetNoteOption(data, "env");
  const std::string envBefore = env;
  const double length = static_cast<double>(Li) + pre - preN + ovlN;
  FitEnvelope(env, static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(length), INT32_MIN, INT32_MAX)));
  if (env != envBefore) SetNoteOption(data, "env", env);
  return data != before;
}

void CorrectSelectionParams(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  int32_t first, last;
  if (TakeSelection(song, first, last)) {
    float tempo = m.GetTempo(first);
    ChangedLines ch;
    for (int32_t i = first; i <= last; ++i) {
      const std::string t = GetNoteOption(song.Datas[static_cast<size_t>(i)], "tempo");
      if (!t.empty()) tempo = static_cast<float>(Val(t));
      // A tempo of 0 or less would make every length endless.
      if (!(tempo > 0)) continue;
      const std::string before = m.Editor().PropLine(i);
      const std::string dataBefore = song.Datas[static_cast<size_t>(i)];
      if (CorrectNoteParams(song, i, tempo)) {
        ch.Add(i, before, m.Editor().PropLine(i));
        if (ChangesRender(dataBefore, song.Datas[static_cast<size_t>(i)])) m.DeleteNoteCache(i);
      }
    }
    ch.Record(m.Editor(), GetMessageText("パラメータの補正"));
  }
  RedrawPair(m);
}

void OptimizeCrossFades(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  int32_t first, last;
  if (!TakeSelection(song, first, last)) return;
  AbortRequested = 0;
  // The panel (and the disabled window) only when more than one note is selected.
  m.StartProgress(0, last - first + 1, 200, first < last);
  try {
    const std::string folder = CacheFolderOf(m.Project().CacheDir, TempDir());
    std::string undo, redo;
    for (int32_t i = std::max(first, 1); i <= last; ++i) {
      m.UpdateProgress(GetMessageText("クロスフェード最適化中"), i - first + 1);
      m.LetEventsThrough();
      if (AbortRequested != 0) break;
      const std::string before = m.Editor().PropLine(i);
      if (OptimizeCrossFade(folder, m.GetTempo(i - 1), i - 1, song.Words, song.Notes, song.Lengs, song.Datas)) {
        const std::string after = m.Editor().PropLine(i);
        undo += before + kCrLf;
        redo += after + kCrLf;
        // A moved start point changes what the resampler makes of the note.
        if (after != before) m.DeleteNoteCache(i);
      }
    }
    if (undo != redo) {
      if (m.Ui().MessageBox(GetMessageText("適用範囲のキャッシュを削除しますか？"), "", UiButtons::YesNo,
                            UiIcon::Question) == UiAnswer::Yes)
        for (int32_t i = first; i <= last; ++i) m.DeleteNoteCache(i);
      m.Editor().PushUndoStep(undo, redo, GetMessageText("クロスフェード最適化"));
      m.Editor().SetModified(true);
    } else {
      m.Ui().MessageBox(GetMessageText("対象なし/最適化済み/キャッシュがありません"), "", UiButtons::Ok,
                        UiIcon::Warning);
    }
  } catch (...) {
    m.EnableMainWindow(true);
    m.EndProgress();
    throw;
  }
  m.EndProgress();
  m.Window().SetFocus(kRollSurface);
}

void CorrectForStretch(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  int32_t first, last;
  if (!TakeSelection(song, first, last)) return;
  ChangedLines ch;
  for (int32_t i = first; i <= last; ++i) {
    const size_t ui = static_cast<size_t>(i);
    const std::string before = m.Editor().PropLine(i);
    float pre = 0, ovl = 0;
    const std::vector<std::string> entry = GetNoteOtoEntry(song.Notes[ui], song.Words[ui], pre, ovl);
    if (entry.empty() || entry[0].empty()) continue;
    FrqHeader header;
    std::vector<double> values;
    if (!ReadFrqFile(header, values, m.Project().VoiceDir + "\\" + entry[0])) continue;
    // A table without a usable average frequency says nothing about the sample's pitch.
    if (!(header.freq_avg > 0) || !std::isfinite(header.freq_avg)) continue;
    const double d = header.freq_avg / NoteNumToFreq(song.Notes[ui]);
    SetPreOverlap(song.Datas[ui], static_cast<float>(pre * d), static_cast<float>(ovl * d));
    const std::string after = m.Editor().PropLine(i);
    if (after == before) continue;
    ch.Add(i, before, after);
    m.DeleteNoteCache(i);
  }
  ch.Record(m.Editor(), GetMessageText("stretchの補正"));
}

void RegisterEnvelopeCommands(MainWindowModel& m, CommandTable& t) {
  auto p2p3 = [&m] { ApplyCrossFadeEnvelopes(m, CrossFadeForm::P2P3); };
  auto p1p4 = [&m] { ApplyCrossFadeEnvelopes(m, CrossFadeForm::P1P4); };
  t.Add(kCrossFadeP2P3Command, p2p3);
  t.Add(kCrossFadeP2P3Button, [&m, p2p3] { p2p3(); m.Window().SetFocus(kRollSurface); });
  t.Add(kCrossFadeP1P4Command, p1p4);
  t.Add(kCrossFadeP1P4Button, [&m, p1p4] { p1p4(); m.Window().SetFocus(kRollSurface); });
  t.Add(kResetEnvelopeCommand, [&m] { ResetEnvelopes(m); });
  t.Add(kEnvelopeItem, [&m] { EditEnvelopeOfNote(m); });
  t.Add(kEditEnvelopeCommand, [&m] { EditEnvelopeOfNote(m); });
  t.Add(kApplyCorrectionCommand, [&m] { CorrectSelectionParams(m); });
  t.Add(kOptimizeCrossFadeCommand, [&m] { OptimizeCrossFades(m); });
  t.Add(kOptimizeCrossFadeButton, [&m] { OptimizeCrossFades(m); });
  t.Add(kStretchCorrectionCommand, [&m] { CorrectForStretch(m); });
  t.Add(kApplyCorrectionButton, [&m] {
    CorrectSelectionParams(m);
    m.Window().SetFocus(kRollSurface);
  });
}

}  // namespace nesk
