// Choosing the track to import from a MIDI or VSQ file. The track dialog
// (frmSelectTrack) is a window; its logic lives here as SelectTrackState, and
// the import commands reach the window through TrackChooser, which the form
// implements (tests use a fake).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

class TrackChooser {
 public:
  virtual ~TrackChooser() = default;
  // Shows the track list (Trks, one line per track) modally over the main
  // window. Returns the chosen track number (list position + 1), 0 when OK was
  // pressed with no track selected, -1 after Cancel or the close box.
  virtual int16_t ShowDialog(const std::vector<std::string>& trks) = 0;
};

// What the track dialog shows and answers.
class SelectTrackState {
 public:
  static constexpr std::string_view kCaption = "トラックを選択";
  static constexpr std::string_view kOkCaption = "OK";
  static constexpr std::string_view kCancelCaption = "ｷｬﾝｾﾙ";
  static constexpr std::string_view kLabelCaption = "取込むトラックを選択してください。";

  // The dialog's load: the list becomes the lines of trks, nothing selected,
  // not confirmed.
  void Load(const std::vector<std::string>& trks);
  const std::vector<std::string>& Lines() const { return lines_; }
  // Selects a list position (-1 or a position outside the list: none).
  void Select(int position);
  int Selected() const { return selected_; }
  void PressOk() { confirmed_ = true; }
  // Cancel and the close box.
  void PressCancel() { confirmed_ = false; }
  // The selected position + 1 when confirmed (0 with nothing selected), else -1.
  int16_t Result() const;

 private:
  std::vector<std::string> lines_;
  int selected_ = -1;
  bool confirmed_ = false;
};

// The track of a MIDI file to import or append, from its track list: -1 when
// the list is empty (not a MIDI file), 0 when the user cancels (a dialog
// result of 0 or less), else the track number. An appended older-format
// project always takes track 2 without asking.
int16_t ChooseSmfImportTrack(const std::vector<std::string>& trks, bool appendingOlderProject,
                             TrackChooser& chooser);

// The voice track of a VSQ file to import: -1 when the list is empty, the
// chooser's answer when the file has three or more tracks (0 when cancelled),
// else track 2.
int16_t ChooseVsqImportTrack(const std::vector<std::string>& trks, TrackChooser& chooser);

}  // namespace nesk
