// The MIDI ports of the ALSA sequencer, through RtMidi.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "services/SoundDevices.h"

namespace nesk {

// Never fails: without a sequencer (or without devices) the lists are empty.
// Device names are the sequencer's "client:port" names without the client
// and port numbers, which change when a device is plugged in again.
std::unique_ptr<MidiPorts> CreateSystemMidiPorts();

// "USB Keyboard:USB Keyboard MIDI 1 20:0" -> "USB Keyboard:USB Keyboard MIDI 1";
// the name is also cut at its first NUL.
std::string StableMidiPortName(std::string_view name);

}  // namespace nesk
