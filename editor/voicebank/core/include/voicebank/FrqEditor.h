// The frequency-table editor's model: one sample's table as a list of frame
// frequencies, the commands on the selected frames and on the table's key
// (its average frequency), writing the table back, and the graph of the
// frames on a note grid as a list of drawing items in twips.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "songdata/FreqTableFile.h"

namespace nesk {

// A frame's frequency as the list shows it: "----" for no pitch (55.0),
// otherwise eight decimals.
std::string FormatFreq(double frequency);

// Where the graph begins in the editor window, in twips, and where the note
// names left of its rows begin: the controls end before them.
inline constexpr int32_t kFrqGraphLeft = 4800;
inline constexpr int32_t kFrqNoteNamesLeft = 4680;

// One drawing item of the graph, in twips of the window's client area.
struct FrqGraphItem {
  enum class Kind { Fill, Box, Line, Text };
  // The colour of the window's button face, for the covering fills.
  static constexpr uint32_t kButtonFace = 0xFF000000u;
  Kind kind = Kind::Line;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t rgb = 0;  // 0xRRGGBB, or kButtonFace
  std::string text;
};

struct FrqScrollRange {
  int32_t max = 0;
  int32_t largeStep = 1;  // kept as it was when max is 0
  bool setLargeStep = false;
};

class FrqEditorModel {
 public:
  // Reads the sample's table; false when it cannot be read.
  bool Load(const std::string& samplePath);

  const std::string& SamplePath() const { return path_; }
  // The window title: the sample's file name.
  std::string Title() const;
  int32_t Frames() const { return header_.length; }
  const std::vector<std::string>& Rows() const { return rows_; }
  double Frequency(int32_t frame) const { return values_[2 * frame]; }
  double Amplitude(int32_t frame) const { return values_[2 * frame + 1]; }
  const FrqHeader& Header() const { return header_; }

  // The list's selection and its focused (current) row, -1 for none.
  void SetSelection(const std::vector<int32_t>& rows);
  bool Selected(int32_t row) const;
  void SetCurrent(int32_t row) { current_ = row; }
  int32_t Current() const { return current_; }

  // The two text boxes.
  std::string frequencyText;  // txtFrequency
  const std::string& KeyText() const { return keyText_; }
  double Key() const { return key_; }

  bool Changed() const { return changed_; }
  bool Result() const { return result_; }
  // Bumped whenever the graph is to be drawn again.
  int32_t RedrawCount() const { return redraws_; }

  // x3, x2, /2, /3: every selected frequency times num / den.
  void Scale(double num, double den);
  // "-": every selected frame without pitch.
  void ClearPitch();
  // "avg": a straight line between the first and the last selected rows.
  void Average();
  // "←セット": the current row takes the typed text.
  void SetValue();
  // A click on the list: the frequency box shows the current row.
  void ListClicked();
  // "元に戻す": the table as the file holds it.
  void Revert();
  // "選択範囲の平均をキーに".
  void KeyFromSelection();
  // The key box's text changed (typed, or rewritten by a command).
  void KeyTextChanged(const std::string& text);

  struct WriteOutcome {
    bool ok = false;
    std::string message;
  };
  // "書き込む".
  WriteOutcome Write();

  // "閉じる" asks first when there are unwritten changes.
  bool CloseNeedsQuestion() const { return changed_; }
  static constexpr const char* kDiscardQuestion = "ファイルに書き込んでいません。変更を破棄してよろしいですか？";

  // The graph for a client area of width x height twips, the first frame
  // shown being scrollValue.
  std::vector<FrqGraphItem> DrawFreqGraph(int32_t width, int32_t height, int32_t scrollValue) const;
  // The scroll bar's range for a client area width.
  FrqScrollRange ScrollRangeFor(int32_t width) const;

 private:
  // Reads the frequency file at `samplePath` and shows it afresh: every row,
  // nothing selected, no current row, the file's average as the key. False
  // (and nothing changed) when the file cannot be read.
  bool ReadAndShow(const std::string& samplePath);
  void SetRow(int32_t row, double frequency);
  void Touch();

  std::string path_;
  FrqHeader header_;
  std::vector<double> values_;
  std::vector<std::string> rows_;
  std::vector<bool> selected_;
  int32_t current_ = -1;
  std::string keyText_;
  double key_ = 0;
  bool changed_ = false;
  bool result_ = false;
  int32_t redraws_ = 0;
};

}  // namespace nesk
