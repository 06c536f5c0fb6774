/*
 * Connects MIDI ports to the note editor: input events become inserted notes, sync positions or
 * sounds on the output port, and mouse presses on the key label become preview notes. Opening the
 * input stores a hook that the port is given to announce events; MidiWindowProc then drains the
 * port and passes each event to MidiInMessage. Short messages go to step input or, failing that,
 * to sync following, and are then echoed to the output if it is open. Sync following turns a clock
 * count or a time code into a note and selects it through the host. The remembered note and its
 * start time let each lookup go on from the previous one.
 */
#include "render/MidiDevices.h"

#include <algorithm>
#include <stdexcept>

#include "platform/numfmt.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/NoteSequence.h"

namespace nesk {

namespace {

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kProgramChange = 0xC0;
constexpr int kLowestRollNote = 24;  // MIDI note of the roll's key 0 (C1)
constexpr int kTicksPerClock = 80;   // 1920 length units per quarter, 24 clocks per quarter
// Highest row the key label can reach; with row 0 at note 24 this is MIDI note 108.
constexpr int kTopKey = 84;

// The selected index counts only the devices kept in the list, so it is not a port index: with
// names "", "A" and the name "A" it is 0, whereas FindName gives 1. Without a match it keeps its
// default.
MidiDeviceList MakeList(const std::vector<std::string>& all, const std::string& name) {
  MidiDeviceList list;
  for (const std::string& device : all) {
    if (device.empty()) continue;  // a device whose name cannot be read
    if (device == name) list.selected = int(list.names.size());
    list.names.push_back(device);
  }
  return list;
}

// Returns the position in the full, unfiltered list, which is the index the ports are opened by,
// or -1 for an empty or unknown name.
int FindName(const std::vector<std::string>& all, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == name) return int(i);
  }
  return -1;
}

}  // namespace

MidiDevices::MidiDevices(MidiPorts& ports, MidiHost& host) : ports_(ports), host_(host) {}

// Closing the input also drops the hook, which captures this object when OnMidiConnectClick sets
// it.
MidiDevices::~MidiDevices() {
  CloseMidiIn();
  CloseMidiOut();
}

MidiDeviceList MidiDevices::ListMidiInDevices(const std::string& name) {
  return MakeList(ports_.InputNames(), name);
}
MidiDeviceList MidiDevices::ListMidiOutDevices(const std::string& name) {
  return MakeList(ports_.OutputNames(), name);
}
int MidiDevices::FindMidiInDevice(const std::string& name) { return FindName(ports_.InputNames(), name); }
int MidiDevices::FindMidiOutDevice(const std::string& name) { return FindName(ports_.OutputNames(), name); }

// ---------------------------------------------------------------------------
// Opening and closing

int MidiDevices::OpenMidiIn(std::string& name, std::function<void()> notify) {
  // A name that matches no device is cleared in the caller's string, which for the tool-bar
  // toggles is the stored setting itself. The result is 0 on success; 1 here means the device was
  // not found.
  int index = FindMidiInDevice(name);
  HookMidiWindow(std::move(notify));
  if (index < 0) {
    name.clear();
    return 1;
  }
  return ports_.OpenInput(index, hook_);
}

void MidiDevices::CloseMidiIn() {
  ports_.CloseInput();
  hook_ = nullptr;
}

int MidiDevices::OpenMidiOut(std::string& name) {
  int index = FindMidiOutDevice(name);
  if (index < 0) {
    name.clear();
    return 1;
  }
  int result = ports_.OpenOutput(index);
  if (result != 0) return result;
  // The setting counts programs from 1 while the message counts from 0, so 1 is sent as 0 and 128
  // as 127. A value outside 1 to 128 sends nothing and leaves the device's program alone.
  int16_t program = EditorSettings().MidiProgramChange;
  if (program >= 1 && program <= 128) ports_.SendShort(MidiShortMessage(kProgramChange, uint32_t(program - 1)));
  return 0;
}

void MidiDevices::CloseMidiOut() { ports_.CloseOutput(); }

void MidiDevices::HookMidiWindow(std::function<void()> notify) { hook_ = std::move(notify); }

void MidiDevices::MidiWindowProc() {
  if (!hook_) return;
  // The hook is tested again before every event, so draining stops as soon as handling one of them
  // closes the input.
  MidiInputEvent event;
  while (hook_ && ports_.TakeInput(event)) MidiInMessage(event);
}

// ---------------------------------------------------------------------------
// Input

void MidiDevices::MidiInMessage(const MidiInputEvent& event) {
  if (event.message == MM_MIM_LONGDATA) {
    // An empty buffer comes back when the input is reset: nothing to pass on.
    if (!event.bytes.empty() && ports_.OutputOpen()) ports_.SendLong(event.bytes);
    return;
  }
  if (event.message != MM_MIM_DATA) return;  // MM_MIM_LONGERROR: the port re-arms itself

  // The three bytes are packed lowest first: 0x643C90 is status 0x90, note 0x3C (60) and velocity
  // 0x64 (100), which gives roll row 60 - 24 = 36.
  uint8_t status = uint8_t(event.data);
  uint8_t data1 = uint8_t(event.data >> 8);
  uint8_t data2 = uint8_t(event.data >> 16);
  // A note-on with velocity 0 is a note-off in MIDI, and notes below 24 have no row on the roll,
  // so neither inserts or speaks a note.
  bool sounding_note = data1 >= kLowestRollNote && data2 > 0;

  // Step input takes precedence: while it is on, sync messages are not interpreted and the song
  // position does not advance. It accepts note-ons of all channels, while the spoken fallback
  // below takes only status 0x90, the first channel.
  if (MidiStepInput) {
    if ((status & 0xF0) == kNoteOn && sounding_note) {
      std::string word;
      host_.InsertTonePub(word, data1 - kLowestRollNote, 0, false);
    }
  } else if (MidiSyncFollow) {
    SystemMessage(status, data1, data2);
  }

  if (ports_.OutputOpen()) {
    ports_.SendShort(event.data);
  } else if (status == kNoteOn && sounding_note && EditorSettings().MidiSendNote) {
    host_.SpeakScale(data1 - kLowestRollNote);
  }
}

void MidiDevices::SystemMessage(uint8_t status, uint8_t data1, uint8_t data2) {
  switch (status) {
    // A time code arrives as eight pieces of four bits, the piece number in bits 4 to 6. The
    // position is worked out only when piece 7 arrives, from the values then held. With 10 frames,
    // 30 seconds and a rate of 25 it is (0.4 + 30) * 1000 = 30400 ms.
    case 0xF1: {  // time-code quarter frame
      int part = (data1 >> 4) & 7;
      MtcQuarterFrames[part] = data1 & 0x0F;
      if (part != 7) return;
      const auto& q = MtcQuarterFrames;
      int frames = 16 * q[1] + q[0];
      int seconds = 16 * q[3] + q[2];
      int minutes = 16 * q[5] + q[4];
      int hours = (16 * q[7] + q[6]) & 0x1F;  // the rate bits above are not used
      int rate = EditorSettings().MTCFrameRate;
      if (rate <= 0) return;  // no frame rate to count frames by
      double ms = (double(frames) / rate + seconds + 60.0 * minutes + 3600.0 * hours) * 1000.0;
      int32_t st = 0, en = 0;
      GetPlayNotes1(st, en, int32_t(RoundHalfEven(ms)));
      return;
    }
    case 0xF2:  // song position pointer, in sixteenths
      // A sixteenth is 6 clocks, so data bytes 16 and 0 give 96 clocks, which MidiPlay turns into
      // 7680 length units, or four quarters.
      SongPosClocks = (128 * data2 + data1) * 6;
      return;
    case 0xF8:  // timing clock
      if (MidiClockRunning) {
        // The position is looked up before it is advanced, so the first clock after a start shows
        // the position pointer's own place.
        MidiPlay(SongPosClocks);
        ++SongPosClocks;
      }
      return;
    case 0xFA:  // start: the position is kept
    case 0xFB:  // continue
      MidiClockRunning = true;
      return;
    case 0xFC:  // stop
      MidiClockRunning = false;
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Following

void MidiDevices::MidiPlay(int32_t spp) {
  try {
    int64_t position = int64_t(spp) * kTicksPerClock;
    // The scan only runs forward from the remembered note, so a position before that note's start
    // has to begin again at the first one.
    if (position < SyncNoteStartTick) {
      SyncNoteIndex = 0;
      SyncNoteStartTick = 0;
    }
    int32_t count = host_.NoteCount();
    int64_t start = SyncNoteStartTick;
    for (int32_t i = std::max(SyncNoteIndex, 0); i < count; ++i) {
      if (start > position) break;
      int64_t end = start + host_.NoteLength(i);
      if (position < end) {
        // Clocks that fall inside the remembered note cause no redraw.
        if (i != SyncNoteIndex) NoteSelectAndScroll(i);
        SyncNoteIndex = i;
        SyncNoteStartTick = int32_t(start);
        break;
      }
      start = end;
    }
  } catch (const std::exception&) {
    // Nothing selected; the remembered note stays.
  }
}

// Does the same search in milliseconds. Since durations depend on tempo, the scan starts with the
// tempo in force at its first note, and a note with its own tempo changes it for the notes after
// it too. The outputs are written only when a note is found.
void MidiDevices::GetPlayNotes1(int32_t& st, int32_t& en, int32_t tmc) {
  try {
    if (tmc < SyncNoteStartMs) {
      SyncNoteIndex = 0;
      SyncNoteStartMs = 0;
    }
    int32_t count = host_.NoteCount();
    int32_t first = std::max(SyncNoteIndex, 0);
    float tempo = host_.GetTempo(first);
    double start = SyncNoteStartMs;
    for (int32_t i = first; i < count; ++i) {
      float note_tempo;
      if (host_.GetNoteTempo(i, note_tempo)) tempo = note_tempo;
      // The negated test also rejects NaN. The exception is caught below, so the lookup ends with
      // the remembered note unchanged.
      if (!(tempo > 0)) throw std::domain_error("tempo");
      double end = start + LengthToMs(host_.NoteLength(i), tempo);
      if (start > tmc) break;
      if (tmc < end) {
        st = i;
        en = i;
        if (i != SyncNoteIndex) NoteSelectAndScroll(i);
        SyncNoteIndex = i;
        // Only the remembered start is rounded; within a scan the sum stays fractional, so
        // rounding does not build up from note to note.
        SyncNoteStartMs = int32_t(RoundHalfEven(start));
        break;
      }
      start = end;
    }
  } catch (const std::exception&) {
    // Nothing selected; the remembered note stays.
  }
}

void MidiDevices::NoteSelectAndScroll(int32_t index) {
  if (host_.NoteToInSideWindow(index)) host_.DrawRollGrid();
  // The selection is set before the notes are redrawn so that the drawing can show it.
  host_.SetSelection(index, index);
  host_.RedrawNotes();
}

// ---------------------------------------------------------------------------
// Previews

bool MidiDevices::PreviewNoteOn(int32_t note) {
  if (!ports_.OutputOpen()) {
    host_.SpeakScale(note);
    return false;
  }
  // One preview sounds at a time: the previous one is silenced by a note-on with velocity 0. Zero
  // in PreviewNoteNum means none is sounding, which works because row 0 is already note 24.
  if (PreviewNoteNum > 0) ports_.SendShort(MidiShortMessage(kNoteOn, uint32_t(PreviewNoteNum), 0));
  PreviewNoteNum = int16_t(note + kLowestRollNote);
  ports_.SendShort(MidiShortMessage(kNoteOn, uint32_t(PreviewNoteNum), 100));
  return true;
}

void MidiDevices::PreviewNoteOff() {
  if (ports_.OutputOpen() && PreviewNoteNum > 0) {
    ports_.SendShort(MidiShortMessage(kNoteOn, uint32_t(PreviewNoteNum), 0));
    PreviewNoteNum = 0;
  }
}

void MidiDevices::OnMidiNoteTimer() {
  PreviewNoteOff();
  // The timer is stopped on its first tick, so it ends a preview once.
  host_.StopMidiNoteTimer();
}

void MidiDevices::KeyLabelMouseDown() {
  PreviewNoteOn(host_.KeyLabelRow());
  host_.SetMouseIsDown(true);
}

void MidiDevices::KeyLabelMouseMove(float y, float label_height) {
  if (!host_.MouseIsDown()) return;
  int16_t key = host_.KeyLabelRow();
  int16_t moved = key;
  // Each move event shifts by at most one row, up when the pointer is above the label and down
  // when it is below, held within 0 to 84. At either end the row stays the same and the note is
  // not struck again.
  if (y < 0) {
    moved = int16_t(std::min(key + 1, kTopKey));
  } else if (y > label_height) {
    moved = int16_t(std::max(key - 1, 0));
  }
  if (moved == key) return;
  host_.SetKeyLabelRow(moved);
  PreviewNoteOff();
  PreviewNoteOn(moved);
  host_.ShowKeyLabel();
}

void MidiDevices::KeyLabelMouseUp() {
  if (!host_.MouseIsDown()) return;
  PreviewNoteOff();
  host_.SetMouseIsDown(false);
}

// ---------------------------------------------------------------------------
// Tool-bar toggles

void MidiDevices::OnMidiConnectClick(bool checked) {
  if (checked) {
    std::string warning;
    std::string& name = EditorSettings().MidiInDevName;
    if (name.empty()) {
      warning = "MIDI入力が設定されていません。";
    } else if (OpenMidiIn(name, [this] { host_.PostMidiInput(); }) == 0) {
      host_.SetToggleEnabled(MidiToggle::chkMidiIn, true);
      host_.SetToggleEnabled(MidiToggle::chkSyncScroll, true);
      return;
    } else {
      warning = "MIDI入力デバイスのオープンに失敗しました。";
    }
    host_.ShowWarning(GetMessageText(warning));
    host_.SetToggleChecked(MidiToggle::chkMidiCnn, false);
  }
  // Reached both by switching off and by a failed connection, so a failure also drops the hook
  // that OpenMidiIn had already stored.
  CloseMidiIn();
  host_.SetToggleEnabled(MidiToggle::chkMidiIn, false);
  if (host_.ToggleChecked(MidiToggle::chkSyncScroll)) {
    host_.SetToggleChecked(MidiToggle::chkSyncScroll, false);
    // Called directly so that MidiSyncFollow is cleared here, without relying on the toggle change
    // to do it.
    OnSyncScrollClick(false);
  }
  host_.SetToggleEnabled(MidiToggle::chkSyncScroll, false);
}

void MidiDevices::OnMidiInClick(bool checked) { MidiStepInput = checked; }

void MidiDevices::OnMidiMonitorClick(bool checked) {
  if (checked) {
    std::string& name = EditorSettings().MidiOutDevName;
    std::string warning;
    if (name.empty()) {
      warning = "MIDI出力が設定されていません。";
    } else if (OpenMidiOut(name) == 0) {
      return;
    } else {
      warning = "MIDI出力デバイスのオープンに失敗しました。";
    }
    host_.ShowWarning(GetMessageText(warning));
    host_.SetToggleChecked(MidiToggle::chkMidiMon, false);
  }
  // A failed opening ends here as well. With the output closed, previews and incoming notes fall
  // back to the host's voice, the latter only if MidiSendNote is set.
  CloseMidiOut();
}

void MidiDevices::OnSyncScrollClick(bool checked) { MidiSyncFollow = checked; }

}  // namespace nesk
