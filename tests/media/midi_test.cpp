/*
 * Checks how MidiDevices turns MIDI input into actions on the roll and passes messages on to an
 * output. FakePorts stands for the devices and FakeHost for the window; both keep plain state and
 * logs that the tests compare. Most tests hand messages straight to MidiInMessage, while the
 * connection test takes the whole path: Deliver queues an event, the notice is posted to the host,
 * and MidiWindowProc takes the queue. The editor settings are global, so the MidiTest fixture
 * resets them around each test. Roll rows count from MIDI key 24, so key 60 is row 36.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>

#include "render/MidiDevices.h"
#include "services/EditorSettings.h"

namespace nesk {
namespace {

// Six digits with the status byte at the right, since it is the lowest byte: status 90, key 60 and
// velocity 100 give 643C90. The buffer also has room for all eight digits of a larger value.
std::string Hex(uint32_t message) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", message);
  return buf;
}

// Ports with fixed device lists; records what is sent and lets the test
// deliver input as the device thread would.
class FakePorts : public MidiPorts {
 public:
  std::vector<std::string> InputNames() override { return inputs; }
  std::vector<std::string> OutputNames() override { return outputs; }
  // A set open_error fails the call before any state changes, so in_open stays false and no
  // callback is kept.
  int OpenInput(int index, std::function<void()> n) override {
    if (open_error) return open_error;
    in_open = true;
    opened_input = index;
    notify = std::move(n);
    return 0;
  }
  // Hands out the oldest event and removes it; false tells the reader that the queue is empty.
  bool TakeInput(MidiInputEvent& event) override {
    if (queue.empty()) return false;
    event = queue.front();
    queue.pop_front();
    return true;
  }
  bool InputOpen() const override { return in_open; }
  // Drops waiting events and the callback too, so nothing delivered before the close can be
  // handled after it.
  void CloseInput() override {
    in_open = false;
    queue.clear();
    notify = nullptr;
  }
  int OpenOutput(int index) override {
    if (open_error) return open_error;
    out_open = true;
    opened_output = index;
    return 0;
  }
  bool OutputOpen() const override { return out_open; }
  int SendShort(uint32_t message) override {
    sent.push_back(Hex(message));
    return 0;
  }
  // Logs the length only, so tests of long messages do not compare their content.
  int SendLong(std::span<const uint8_t> bytes) override {
    sent.push_back("long " + std::to_string(bytes.size()));
    return 0;
  }
  void CloseOutput() override { out_open = false; }

  // The event is queued before the notice goes out, so that whoever is notified finds it there.
  // The callback runs on the test's own thread.
  void Deliver(MidiInputEvent event) {
    queue.push_back(std::move(event));
    if (notify) notify();
  }

  // The blank name stands for a device whose name cannot be read. It still takes up an index, so
  // Sequencer is device 2 although it comes second among the readable ones.
  std::vector<std::string> inputs{"", "Keys", "Sequencer"};
  std::vector<std::string> outputs{"Synth"};
  std::deque<MidiInputEvent> queue;
  std::function<void()> notify;
  bool in_open = false, out_open = false;
  int opened_input = -1, opened_output = -1;
  int open_error = 0;
  std::vector<std::string> sent;
};

// The main window and roll: a song of notes and a log of what was done.
class FakeHost : public MidiHost {
 public:
  // A note without a tempo goes on with the one in force before it.
  struct Note {
    int32_t length;
    std::optional<float> tempo;
  };
  int32_t NoteCount() override { return int32_t(notes.size()); }
  // at() throws for an index outside the song instead of reading past its end.
  int32_t NoteLength(int32_t i) override { return notes.at(size_t(i)).length; }
  // The last tempo set at or before the index wins, and the song's own tempo holds until then.
  // With 60 set on note 2 of a song at 120, index 1 gives 120 and index 3 gives 60.
  float GetTempo(int32_t index) override {
    float t = tempo;
    for (int32_t i = 0; i <= index && i < NoteCount(); ++i) {
      if (notes[size_t(i)].tempo) t = *notes[size_t(i)].tempo;
    }
    return t;
  }
  bool GetNoteTempo(int32_t i, float& t) override {
    if (!notes.at(size_t(i)).tempo) return false;
    t = *notes[size_t(i)].tempo;
    return true;
  }
  // Only logs the call: the song does not grow, so NoteCount stays as the test set it.
  void InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) override {
    log.push_back("insert '" + word + "' " + std::to_string(note) + " " + std::to_string(leng) + (rep ? " rep" : ""));
  }
  void SetSelection(int32_t s, int32_t e) override {
    log.push_back("select " + std::to_string(s) + "-" + std::to_string(e));
  }
  // True reports that the roll had to scroll, upon which the grid is expected to be drawn again
  // before the selection.
  bool NoteToInSideWindow(int32_t) override { return scrolls; }
  void DrawRollGrid() override { log.push_back("grid"); }
  void RedrawNotes() override { log.push_back("notes"); }
  int16_t KeyLabelRow() override { return key_row; }
  void SetKeyLabelRow(int16_t row) override { key_row = row; }
  bool MouseIsDown() override { return mouse_down; }
  void SetMouseIsDown(bool d) override { mouse_down = d; }
  void ShowKeyLabel() override { log.push_back("label " + std::to_string(key_row)); }
  void SpeakScale(int32_t note) override { log.push_back("speak " + std::to_string(note)); }
  void ShowWarning(const std::string& text) override { log.push_back("warn " + text); }
  // A toggle the test never set reads as false, because the map creates missing entries with that
  // value.
  bool ToggleChecked(MidiToggle t) override { return checked[t]; }
  void SetToggleChecked(MidiToggle t, bool c) override { checked[t] = c; }
  void SetToggleEnabled(MidiToggle t, bool e) override { enabled[t] = e; }
  void StopMidiNoteTimer() override { log.push_back("timer off"); }
  // Only counts the notice. The test calls MidiWindowProc itself, which lets it look at the state
  // between the posting and the handling.
  void PostMidiInput() override { ++posted; }

  std::vector<Note> notes;
  float tempo = 120;
  bool scrolls = false;
  int16_t key_row = 36;
  bool mouse_down = false;
  std::map<MidiToggle, bool> checked, enabled;
  int posted = 0;
  std::vector<std::string> log;
};

// The eight quarter frames of a time code; the hours piece carries the
// 30 fps rate bits, which must not count as hours.
std::vector<uint32_t> QuarterFrames(int h, int m, int s, int f) {
  // Each value is split into its low and high four bits, frames first and hours last. For 10 hours
  // the last two pieces are 10 and 6; joined without masking the rate bits they would read 0x6A,
  // or 106 hours.
  int pieces[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, (h >> 4) | 0x6};
  std::vector<uint32_t> messages;
  // The upper four bits of the data byte carry the piece number, the lower four its value: piece 7
  // with value 6 is 0x76.
  for (int part = 0; part < 8; ++part) messages.push_back(MidiShortMessage(0xF1, uint32_t(part << 4 | pieces[part])));
  return messages;
}

// Keeps one set of fakes with a MidiDevices on top. The settings are reset before each test as
// well as after it, so neither an earlier test's choices nor this one's leak on.
class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEditorSettings(); }
  void TearDown() override { ResetEditorSettings(); }
  void Short(uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0) {
    midi.MidiInMessage({MM_MIM_DATA, MidiShortMessage(status, d1, d2), {}});
  }
  void TimeCode(int h, int m, int s, int f) {
    for (uint32_t message : QuarterFrames(h, m, s, f)) midi.MidiInMessage({MM_MIM_DATA, message, {}});
  }

  FakePorts ports;
  FakeHost host;
  // Built from the two fakes above, so it has to stay declared after them: members are constructed
  // in this order and destroyed in reverse.
  MidiDevices midi{ports, host};
};

TEST_F(MidiTest, NoteOnsStepNotesInOrSoundTheirToneSample) {
  struct Case {
    const char* what;
    bool step, send_note, output;
    uint32_t message;
    std::vector<std::string> log;
    std::vector<std::string> sent;
  };
  const uint32_t c4 = MidiShortMessage(0x90, 60, 100);
  // Step input takes note-ons of any channel, while the tone sample sounds for channel 1 only:
  // status 91 neither inserts nor speaks here. Velocity 0 counts as a note-off, and keys below 24
  // have no row. An open output receives the message itself, in which case nothing is inserted or
  // spoken even with both options on.
  const Case cases[] = {
      {"step input inserts", true, false, false, c4, {"insert '' 36 0"}, {}},
      {"on any channel", true, false, false, MidiShortMessage(0x9F, 60, 1), {"insert '' 36 0"}, {}},
      {"lowest roll key", true, false, false, MidiShortMessage(0x90, 24, 100), {"insert '' 0 0"}, {}},
      {"velocity 0 is a note-off", true, true, false, MidiShortMessage(0x90, 60, 0), {}, {}},
      {"below the roll", true, true, false, MidiShortMessage(0x90, 23, 100), {}, {}},
      {"note-off status", true, true, false, MidiShortMessage(0x80, 60, 100), {}, {}},
      {"step input and sample", true, true, false, c4, {"insert '' 36 0", "speak 36"}, {}},
      {"sample on channel 1 only", false, true, false, MidiShortMessage(0x91, 60, 100), {}, {}},
      {"no sample when not asked", false, false, false, c4, {}, {}},
      {"output takes it instead of the sample", false, true, true, c4, {}, {"643C90"}},
      {"output passes everything on", true, true, true, MidiShortMessage(0xB3, 7, 99),
       {}, {"6307B3"}},
  };
  for (const Case& c : cases) {
    // Fresh fakes for each case keep the logs apart.
    FakePorts p;
    FakeHost h;
    MidiDevices m(p, h);
    EditorSettings().MidiSendNote = c.send_note;
    m.MidiStepInput = c.step;
    // Set directly instead of through OpenMidiOut, which would send a program change and add to
    // the log.
    p.out_open = c.output;
    m.MidiInMessage({MM_MIM_DATA, c.message, {}});
    EXPECT_EQ(h.log, c.log) << c.what;
    EXPECT_EQ(p.sent, c.sent) << c.what;
  }
}

TEST_F(MidiTest, ClockWithSongPositionSelectsTheSoundingNote) {
  host.notes = {{1920, {}}, {1920, {}}, {3840, {}}, {1920, {}}};  // starts 0, 1920, 3840, 7680
  midi.MidiSyncFollow = true;
  // Song position counts in steps of 6 clocks, so 16 steps are 96 clocks.
  Short(0xF2, 16, 0);
  EXPECT_EQ(midi.SongPosClocks, 96);
  Short(0xF8);  // no start yet: not followed
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(midi.SongPosClocks, 96);

  Short(0xFA);
  // The note is looked up at the position before the clock is counted, which is why the counter
  // reads 97 afterwards. One clock is 80 units, 24 of them a note of 1920.
  Short(0xF8);  // 96 clocks = 7680 units: note 3
  EXPECT_EQ(host.log, (std::vector<std::string>{"select 3-3", "notes"}));
  EXPECT_EQ(midi.SongPosClocks, 97);
  EXPECT_EQ(midi.SyncNoteStartTick, 7680);
  host.log.clear();
  Short(0xF8);  // still note 3: nothing new
  EXPECT_TRUE(host.log.empty());

  // After a stop, clocks no longer count: the position stays at the 98 reached by the two clocks
  // followed so far.
  Short(0xFC);
  Short(0xF8);
  EXPECT_EQ(midi.SongPosClocks, 98);
  EXPECT_FALSE(midi.MidiClockRunning);
  Short(0xFB);  // continue resumes like a start
  EXPECT_TRUE(midi.MidiClockRunning);

  // 200 loses its top bit and becomes 72 steps, or 432 clocks and 34,560 units, while the song
  // ends at 9600. Nothing is selected and the remembered note stays 3.
  Short(0xF2, 200, 0);  // beyond the song (data bytes are kept to 7 bits)
  Short(0xF8);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(midi.SyncNoteIndex, 3);

  host.scrolls = true;
  Short(0xF2, 4, 0);  // 24 clocks = 1920 units: back to note 1, found from the start
  Short(0xF8);
  EXPECT_EQ(host.log, (std::vector<std::string>{"grid", "select 1-1", "notes"}));
  EXPECT_EQ(midi.SyncNoteIndex, 1);
  EXPECT_EQ(midi.SyncNoteStartTick, 1920);
}

TEST_F(MidiTest, StepInputLeavesClockAndTimeCodeUnfollowedButPassesThemOn) {
  host.notes = {{1920, {}}, {1920, {}}};
  ports.out_open = true;
  midi.MidiSyncFollow = true;
  midi.MidiStepInput = true;
  Short(0xF2, 4, 0);
  Short(0xFA);
  Short(0xF8);
  TimeCode(0, 0, 0, 20);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(midi.SongPosClocks, 0);
  // Three messages and the eight pieces of the time code: following is off during step input, but
  // each message still goes out.
  ASSERT_EQ(ports.sent.size(), 11u);
  EXPECT_EQ(ports.sent[0], "0004F2");
  EXPECT_EQ(ports.sent[2], "0000F8");
}

TEST_F(MidiTest, TimeCodeSelectsTheNoteSoundingAtItsTime) {
  // Tempo 120: 1920 units last 500 ms; from note 2 on the tempo is 60.
  const std::vector<FakeHost::Note> song = {{1920, {}}, {1920, {}}, {1920, 60.0f}, {1920, {}}};
  struct Case {
    int h, m, s, f, rate;
    int selected;  // -1: nothing selected
    int32_t start_ms;
  };
  // The notes start at 0, 500, 1000 and 2000 ms and the song ends at 3000, as notes 2 and 3 last
  // 1000 ms each at tempo 60. The rate comes from the settings and not from the bits in the time
  // code: 12 frames at 25 fps are 480 ms although the pieces say 30.
  const Case cases[] = {
      {0, 0, 0, 15, 30, 1, 500},   // 15 frames at 30 fps = 500 ms
      {0, 0, 1, 15, 30, 2, 1000},  // 1500 ms
      {0, 0, 1, 12, 25, 2, 1000},  // 1480 ms at 25 fps
      {0, 0, 2, 0, 30, 3, 2000},
      {0, 0, 3, 0, 30, -1, 0},     // after the last note
      {0, 0, 0, 5, 0, -1, 0},      // no frame rate set: ignored
  };
  for (const Case& c : cases) {
    FakePorts p;
    FakeHost h;
    h.notes = song;
    MidiDevices m(p, h);
    m.MidiSyncFollow = true;
    EditorSettings().MTCFrameRate = int16_t(c.rate);
    for (uint32_t message : QuarterFrames(c.h, c.m, c.s, c.f)) m.MidiInMessage({MM_MIM_DATA, message, {}});
    std::vector<std::string> expected;
    // Where nothing is selected the log must be empty, without even a redraw, and the remembered
    // start stays 0.
    if (c.selected >= 0) expected = {"select " + std::to_string(c.selected) + "-" + std::to_string(c.selected), "notes"};
    EXPECT_EQ(h.log, expected) << c.s << ":" << c.f << " @" << c.rate;
    EXPECT_EQ(m.SyncNoteStartMs, c.start_ms) << c.s << ":" << c.f;
  }
}

TEST_F(MidiTest, TimeCodeOfTenHoursIsThirtySixMillionMilliseconds) {
  // 36,000,000 ms at tempo 120 is 138,240,000 units.
  host.notes = {{138'240'000, {}}, {1920, {}}};
  midi.MidiSyncFollow = true;
  // Lands exactly on the start of note 1, which already counts as that note. A product such as
  // 138,240,000 × 60,000 does not fit 32 bits, so this also covers the range of the arithmetic.
  TimeCode(10, 0, 0, 0);
  EXPECT_EQ(host.log, (std::vector<std::string>{"select 1-1", "notes"}));
  EXPECT_EQ(midi.SyncNoteStartMs, 36'000'000);

  // Moving back before the remembered note searches again from the start.
  host.log.clear();
  host.notes = {{1920, {}}, {1920, {}}, {1920, {}}};
  TimeCode(0, 0, 0, 18);  // 600 ms
  EXPECT_EQ(host.log, (std::vector<std::string>{"select 1-1", "notes"}));
  int32_t st = -1, en = -1;
  // Takes milliseconds: 1200 lies in note 2, which runs from 1000 to 1500. Starting both results
  // at -1 shows that both are written.
  midi.GetPlayNotes1(st, en, 1200);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(en, 2);
}

TEST_F(MidiTest, FollowingSwallowsErrorsAndKeepsTheRememberedNote) {
  host.notes = {{1920, {}}, {1920, 0.0f}};  // a zero tempo cannot be walked
  int32_t st = 0, en = 0;
  // 700 ms lies beyond note 0, which ends at 500, so the walk has to use the zero tempo of note 1.
  // No exception may reach the caller, and the remembered note must not move.
  midi.GetPlayNotes1(st, en, 700);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(midi.SyncNoteIndex, 0);
}

TEST_F(MidiTest, OpeningTheOutputSendsTheProgramChange) {
  struct Case {
    int16_t program;
    std::vector<std::string> sent;
  };
  // Programs are numbered from 1 in the settings and from 0 in the message: 5 sends 04 and 128
  // sends 7F. Values outside 1 to 128 send nothing, but the output still opens.
  const Case cases[] = {{1, {"0000C0"}}, {5, {"0004C0"}}, {128, {"007FC0"}}, {0, {}}, {129, {}}};
  for (const Case& c : cases) {
    FakePorts p;
    MidiDevices m(p, host);
    EditorSettings().MidiProgramChange = c.program;
    std::string name = "Synth";
    EXPECT_EQ(m.OpenMidiOut(name), 0);
    EXPECT_EQ(p.opened_output, 0);
    EXPECT_EQ(p.sent, c.sent) << c.program;
  }
}

TEST_F(MidiTest, PreviewsEndTheSoundingKeyBeforeTheNext) {
  // False tells the caller that no MIDI key is sounding; the tone sample was used instead.
  EXPECT_FALSE(midi.PreviewNoteOn(36));  // no output: the tone sample
  EXPECT_EQ(host.log, (std::vector<std::string>{"speak 36"}));
  midi.PreviewNoteOff();

  ports.out_open = true;
  EXPECT_TRUE(midi.PreviewNoteOn(36));
  EXPECT_TRUE(midi.PreviewNoteOn(38));
  // The timer ends the sounding key just as PreviewNoteOff does, so the call after it finds
  // nothing to end and sends nothing.
  midi.OnMidiNoteTimer();
  midi.PreviewNoteOff();  // nothing sounds any more
  // A key is ended by a note-on with velocity 0, sent before the next key starts: 3C off comes
  // before 3E on. Rows 36 and 38 are keys 60 and 62.
  EXPECT_EQ(ports.sent, (std::vector<std::string>{"643C90", "003C90", "643E90", "003E90"}));
  EXPECT_EQ(midi.PreviewNoteNum, 0);
  EXPECT_EQ(host.log.back(), "timer off");
}

TEST_F(MidiTest, KeyLabelDragMovesThePreviewedKeyWithinTheKeyboard) {
  ports.out_open = true;
  // One row below the top: row 84 is the highest, key 108 or 6C.
  host.key_row = 83;
  midi.KeyLabelMouseMove(-1, 20);  // button not down: nothing
  EXPECT_TRUE(ports.sent.empty());
  midi.KeyLabelMouseDown();
  EXPECT_TRUE(host.mouse_down);
  // The arguments are the mouse's height relative to the label and the label's own height, so -1
  // is above it, 10 on it and 21 below it.
  midi.KeyLabelMouseMove(-1, 20);   // above: one up
  midi.KeyLabelMouseMove(-1, 20);   // at the top: stays
  midi.KeyLabelMouseMove(10, 20);   // on the label: stays
  midi.KeyLabelMouseMove(21, 20);   // below: one down
  midi.KeyLabelMouseUp();
  EXPECT_FALSE(host.mouse_down);
  EXPECT_EQ(host.key_row, 83);
  // Moves that keep the row send nothing and draw no label. Each real move ends the old key first,
  // and releasing the button ends the last one.
  EXPECT_EQ(ports.sent, (std::vector<std::string>{"646B90", "006B90", "646C90", "006C90", "646B90", "006B90"}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"label 84", "label 83"}));

  host.key_row = 0;
  midi.KeyLabelMouseDown();
  midi.KeyLabelMouseMove(30, 20);  // at the bottom: stays
  EXPECT_EQ(host.key_row, 0);
  midi.KeyLabelMouseUp();
}

TEST_F(MidiTest, ConnectToggleOpensTheInputAndInputReachesTheWindowThread) {
  EditorSettings().MidiInDevName = "Sequencer";
  // The handler is called directly, so the test sets the check mark that a click would have left.
  host.checked[MidiToggle::chkMidiCnn] = true;
  midi.OnMidiConnectClick(true);
  // The index counts the blank device too, so it is the port's own index and not a place in the
  // list of readable names.
  EXPECT_EQ(ports.opened_input, 2);
  EXPECT_TRUE(host.enabled[MidiToggle::chkMidiIn]);
  EXPECT_TRUE(host.enabled[MidiToggle::chkSyncScroll]);
  EXPECT_TRUE(host.log.empty());

  midi.OnMidiInClick(true);
  host.notes = {{1920, {}}};
  ports.Deliver({MM_MIM_DATA, MidiShortMessage(0x90, 62, 80), {}});
  ports.Deliver({MM_MIM_LONGDATA, 0, {}});  // an empty buffer: nothing
  EXPECT_EQ(host.posted, 2);
  EXPECT_TRUE(host.log.empty());  // nothing runs until the window thread takes it
  // A single call empties the whole queue, although two notices were posted.
  midi.MidiWindowProc();
  EXPECT_EQ(host.log, (std::vector<std::string>{"insert '' 38 0"}));

  host.checked[MidiToggle::chkSyncScroll] = true;
  midi.OnSyncScrollClick(true);
  // Disconnecting closes the input and also clears and disables the toggles that depend on it, so
  // following cannot stay on without a source.
  midi.OnMidiConnectClick(false);
  EXPECT_FALSE(ports.in_open);
  EXPECT_FALSE(host.enabled[MidiToggle::chkMidiIn]);
  EXPECT_FALSE(host.checked[MidiToggle::chkSyncScroll]);
  EXPECT_FALSE(host.enabled[MidiToggle::chkSyncScroll]);
  EXPECT_FALSE(midi.MidiSyncFollow);
  EXPECT_TRUE(midi.MidiStepInput);  // the step-input toggle keeps its state

  // Placed straight into the queue, as closing the input removed the callback. The log must keep
  // its single insert.
  ports.queue.push_back({MM_MIM_DATA, MidiShortMessage(0x90, 62, 80), {}});
  midi.MidiWindowProc();  // unhooked: not handled
  EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(MidiTest, ConnectFailuresWarnUncheckAndForgetAVanishedDevice) {
  struct Case {
    const char* what;
    bool input;
    std::string name;
    int open_error;
    std::vector<std::string> warnings;
    std::string name_after;
  };
  // A device missing from the list is forgotten at the first attempt, so the second reports that
  // none is set. One that is listed but fails to open keeps its name, and both attempts give the
  // same warning.
  const Case cases[] = {
      {"input not set", true, "", 0, {"warn MIDI入力が設定されていません。"}, ""},
      {"input gone, then not set", true, "Old keys", 0,
       {"warn MIDI入力デバイスのオープンに失敗しました。", "warn MIDI入力が設定されていません。"}, ""},
      {"input fails to open", true, "Keys", 4,
       {"warn MIDI入力デバイスのオープンに失敗しました。", "warn MIDI入力デバイスのオープンに失敗しました。"}, "Keys"},
      {"output not set", false, "", 0, {"warn MIDI出力が設定されていません。"}, ""},
      {"output gone, then not set", false, "Old synth", 0,
       {"warn MIDI出力デバイスのオープンに失敗しました。", "warn MIDI出力が設定されていません。"}, ""},
      {"output fails to open", false, "Synth", 4,
       {"warn MIDI出力デバイスのオープンに失敗しました。", "warn MIDI出力デバイスのオープンに失敗しました。"}, "Synth"},
  };
  for (const Case& c : cases) {
    ResetEditorSettings();
    FakePorts p;
    FakeHost h;
    MidiDevices m(p, h);
    p.open_error = c.open_error;
    MidiToggle toggle = c.input ? MidiToggle::chkMidiCnn : MidiToggle::chkMidiMon;
    (c.input ? EditorSettings().MidiInDevName : EditorSettings().MidiOutDevName) = c.name;
    // The number of attempts is that of the expected warnings, so each attempt must give exactly
    // one.
    for (size_t attempt = 0; attempt < c.warnings.size(); ++attempt) {
      // Checked anew each time, because the handler unchecks the toggle when it fails.
      h.checked[toggle] = true;
      c.input ? m.OnMidiConnectClick(true) : m.OnMidiMonitorClick(true);
      EXPECT_FALSE(h.checked[toggle]) << c.what;
    }
    EXPECT_EQ(h.log, c.warnings) << c.what;
    EXPECT_EQ(c.input ? EditorSettings().MidiInDevName : EditorSettings().MidiOutDevName, c.name_after) << c.what;
    EXPECT_FALSE(p.in_open || p.out_open) << c.what;
    EXPECT_FALSE(h.enabled[MidiToggle::chkMidiIn]) << c.what;
  }
}

TEST_F(MidiTest, SystemExclusiveInputGoesToAnOpenOutput) {
  midi.MidiInMessage({MM_MIM_LONGDATA, 0, {0xF0, 1, 2, 0xF7}});  // no output: dropped
  ports.out_open = true;
  midi.MidiInMessage({MM_MIM_LONGDATA, 0, {0xF0, 1, 2, 0xF7}});
  // An error event is not passed on, so the one long message sent while the output was open stays
  // the only entry.
  midi.MidiInMessage({MM_MIM_LONGERROR, 0, {}});
  midi.MidiInMessage({MM_MIM_DATA + 100, 0x90, {}});  // other messages are ignored
  EXPECT_EQ(ports.sent, (std::vector<std::string>{"long 4"}));
}

TEST(MidiDeviceLists, SkipUnreadableNamesSelectTheCurrentAndFindByExactName) {
  FakePorts p;
  FakeHost h;
  MidiDevices m(p, h);
  // Here selected is a place in the list without blank names, 1 for Sequencer, while
  // FindMidiInDevice gives the port index, 2. Opening a device needs the latter.
  MidiDeviceList list = m.ListMidiInDevices("Sequencer");
  EXPECT_EQ(list.names, (std::vector<std::string>{"Keys", "Sequencer"}));
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(m.ListMidiOutDevices("synth").selected, -1);
  EXPECT_EQ(m.FindMidiInDevice("Sequencer"), 2);
  EXPECT_EQ(m.FindMidiInDevice("sequencer"), -1);
  // An empty name finds nothing, even though the blank device at index 0 would match it letter for
  // letter.
  EXPECT_EQ(m.FindMidiInDevice(""), -1);
  EXPECT_EQ(m.FindMidiOutDevice("Synth"), 0);
}

TEST(MidiShortMessages, SizesFollowTheStatusByte) {
  // The size includes the status byte, and the channel in its low four bits makes no difference:
  // D5 is sized like D0. A value below 0x80 is no status, and system exclusive has no fixed
  // length, so both give 0.
  const std::pair<int, int> cases[] = {{0x45, 0}, {0x90, 3}, {0xB0, 3}, {0xC0, 2}, {0xD5, 2}, {0xE0, 3},
                                       {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF8, 1}};
  for (const auto& [status, size] : cases) EXPECT_EQ(MidiShortMessageSize(uint8_t(status)), size) << status;
}

}  // namespace
}  // namespace nesk
