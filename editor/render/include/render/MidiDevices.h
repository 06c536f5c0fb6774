// MIDI input and output: step input of notes, following an outside
// sequencer's MIDI clock (with song position) or time code, passing input
// through to the output, and previews of single keys on the output (or as
// tone samples when no output is open).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/MidiHost.h"
#include "services/SoundDevices.h"

namespace nesk {

// Device names for a choice list, with the entry to select (-1 for none).
struct MidiDeviceList {
  std::vector<std::string> names;
  int selected = -1;
};

class MidiDevices {
 public:
  MidiDevices(MidiPorts& ports, MidiHost& host);
  // Closes input and output: the input's hook refers to this object.
  ~MidiDevices();
  MidiDevices(const MidiDevices&) = delete;
  MidiDevices& operator=(const MidiDevices&) = delete;

  // Device lists and look-up by exact name (-1 when absent).
  MidiDeviceList ListMidiInDevices(const std::string& name);
  MidiDeviceList ListMidiOutDevices(const std::string& name);
  int FindMidiInDevice(const std::string& name);
  int FindMidiOutDevice(const std::string& name);

  // Open by name: 0 when open; 1, with name emptied, when no device has that
  // name (the callers pass the setting itself); else the device's error code.
  // OpenMidiIn installs notify as the input hook whatever happens.
  int OpenMidiIn(std::string& name, std::function<void()> notify);
  int OpenMidiOut(std::string& name);
  // Safe when nothing is open. CloseMidiIn also removes the input hook.
  void CloseMidiIn();
  void CloseMidiOut();

  // The input hook: notify is called from the input's thread when input
  // arrives; MidiWindowProc then runs on the window thread and hands every
  // queued message to MidiInMessage.
  void HookMidiWindow(std::function<void()> notify);
  void MidiWindowProc();
  void MidiInMessage(const MidiInputEvent& event);

  // Following the outside sequencer: the note sounding at spp MIDI clocks,
  // or at tmc milliseconds (st and en receive it), is selected and scrolled
  // to when it differs from the last one found.
  void MidiPlay(int32_t spp);
  void GetPlayNotes1(int32_t& st, int32_t& en, int32_t tmc);
  void NoteSelectAndScroll(int32_t index);

  // Previews. PreviewNoteOn is true when the note went to the MIDI output.
  bool PreviewNoteOn(int32_t note);
  void PreviewNoteOff();
  void OnMidiNoteTimer();

  // The key label: mouse down, move (y against the label's height) and up.
  void KeyLabelMouseDown();
  void KeyLabelMouseMove(float y, float label_height);
  void KeyLabelMouseUp();

  // The tool-bar toggles' click handlers, with the toggle's new state.
  void OnMidiConnectClick(bool checked);
  void OnMidiInClick(bool checked);
  void OnMidiMonitorClick(bool checked);
  void OnSyncScrollClick(bool checked);

  // State, all zero or false at start.
  bool MidiStepInput = false;
  bool MidiSyncFollow = false;
  bool MidiClockRunning = false;
  int32_t SongPosClocks = 0;
  std::array<uint8_t, 8> MtcQuarterFrames{};
  int32_t SyncNoteIndex = 0;
  int32_t SyncNoteStartTick = 0;
  int32_t SyncNoteStartMs = 0;
  int16_t PreviewNoteNum = 0;

 private:
  void SystemMessage(uint8_t status, uint8_t data1, uint8_t data2);

  MidiPorts& ports_;
  MidiHost& host_;
  std::function<void()> hook_;
};

}  // namespace nesk
