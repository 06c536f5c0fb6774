/*
 * Checks how a track is picked for import, without opening a window. The dialog's state is driven
 * directly through loading, selecting and pressing buttons, while the import choices get a fake
 * chooser with a fixed answer. Both use the same coding: a track number from 1, 0 for OK with
 * nothing selected, -1 for cancel.
 */
#include <gtest/gtest.h>

#include "songdata/SelectTrack.h"

namespace nesk {
namespace {

using Lines = std::vector<std::string>;

// Records each list it is given, so an empty record proves that the user was not asked.
class FakeChooser : public TrackChooser {
 public:
  explicit FakeChooser(int16_t answer) : answer_(answer) {}
  int16_t ShowDialog(const Lines& trks) override {
    shown.push_back(trks);
    return answer_;
  }
  std::vector<Lines> shown;

 private:
  int16_t answer_;
};

TEST(SelectTrack, DialogAnswers) {
  SelectTrackState dialog;
  dialog.Load({"1: Conductor", "2: Lead"});
  EXPECT_EQ(dialog.Lines(), (Lines{"1: Conductor", "2: Lead"}));
  EXPECT_EQ(dialog.Result(), -1);  // closed without OK
  dialog.PressOk();
  EXPECT_EQ(dialog.Result(), 0);  // OK with nothing selected
  // Select takes an index from 0, Result gives a number from 1. OK was pressed earlier and still
  // holds, so the result follows the new selection.
  dialog.Select(1);
  EXPECT_EQ(dialog.Result(), 2);
  // An index past the end clears the selection instead of keeping the old one.
  dialog.Select(5);
  EXPECT_EQ(dialog.Selected(), -1);
  dialog.Select(0);
  dialog.PressCancel();
  EXPECT_EQ(dialog.Result(), -1);
  // Loading again starts afresh.
  dialog.PressOk();
  dialog.Load({"1: Solo"});
  EXPECT_EQ(dialog.Lines(), (Lines{"1: Solo"}));
  EXPECT_EQ(dialog.Result(), -1);
}

// A return of -1 means there was no track to offer, 0 that the user was asked and chose none; the
// dialog's own -1 is therefore turned into 0. Rows that must not ask carry the answer 1, which
// differs from the wanted value and would show up.
TEST(SelectTrack, ImportCommandsChoice) {
  const Lines two = {"1: Control", "2: Voice A"};
  const Lines three = {"1: Master Track", "2: Voice1", "3: Voice2"};
  struct Case {
    const char* what;
    bool vsq;
    Lines trks;
    bool appending;
    int16_t answer;
    int16_t want;
    bool asked;
  } cases[] = {
      {"not a MIDI file", false, {}, false, 1, -1, false},
      {"the chosen track", false, three, false, 3, 3, true},
      {"OK with nothing selected cancels", false, three, false, 0, 0, true},
      {"Cancel", false, two, false, -1, 0, true},
      {"an appended older project takes track 2", false, two, true, 1, 2, false},
      {"a VSQ of two tracks takes track 2", true, two, false, 1, 2, false},
      {"a VSQ of three tracks asks", true, three, false, 3, 3, true},
      {"a cancelled VSQ choice", true, three, false, -1, 0, true},
      {"an empty VSQ list", true, {}, false, 1, -1, false},
  };
  for (const Case& c : cases) {
    FakeChooser chooser(c.answer);
    int16_t got = c.vsq ? ChooseVsqImportTrack(c.trks, chooser)
                        : ChooseSmfImportTrack(c.trks, c.appending, chooser);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(!chooser.shown.empty(), c.asked) << c.what;
    if (c.asked) {
      EXPECT_EQ(chooser.shown[0], c.trks) << c.what;
    }
  }
}

}  // namespace
}  // namespace nesk
