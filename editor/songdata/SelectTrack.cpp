/*
 * Holds the state of a track selection and decides which track an import takes: -1 for an empty
 * list, a fixed 2 where no question is needed, otherwise the chooser's answer.
 */
#include "songdata/SelectTrack.h"

namespace nesk {

void SelectTrackState::Load(const std::vector<std::string>& trks) {
  lines_ = trks;
  selected_ = -1;
  confirmed_ = false;
}

void SelectTrackState::Select(int position) {
  selected_ = position >= 0 && static_cast<size_t>(position) < lines_.size() ? position : -1;
}

int16_t SelectTrackState::Result() const {
  if (!confirmed_) return -1;
  return static_cast<int16_t>(selected_ + 1);
}

int16_t ChooseSmfImportTrack(const std::vector<std::string>& trks, bool appendingOlderProject,
                             TrackChooser& chooser) {
  if (trks.empty()) return -1;
  if (appendingOlderProject) return 2;
  int16_t track = chooser.ShowDialog(trks);
  // A negative answer becomes 0, so -1 is left to mean an empty list.
  return track <= 0 ? 0 : track;
}

int16_t ChooseVsqImportTrack(const std::vector<std::string>& trks, TrackChooser& chooser) {
  if (trks.empty()) return -1;
  if (trks.size() < 3) return 2;
  int16_t track = chooser.ShowDialog(trks);
  return track <= 0 ? 0 : track;
}

}  // namespace nesk
