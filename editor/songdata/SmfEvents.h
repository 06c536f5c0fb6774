// Event-level helpers shared by the MIDI track readers.
#pragma once
#include <cstdint>
#include <string>

#include "songdata/SmfBytes.h"

namespace nesk {

// Drops the data bytes of an event that the reader does not interpret:
// system exclusive up to its F7, F7 with its length, one byte after C0-DF,
// F1 and F3, two after the other channel messages and F2, F4, F5, none after
// F6 and F8-FE.
void SkipSmfEvent(SmfReader& file, uint8_t status);

// The tempo value of a tempo event's data (its first three bytes), at least 1
// microsecond; false when the event holds fewer than three bytes.
bool TempoEventMicros(const std::string& data, double& micros);

// Shows the running-status message through the host.
void ReportRunningStatus();

}  // namespace nesk
