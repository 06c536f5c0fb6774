// Playing wave files: long files as MCI devices known by an alias (so that
// they can be paused, resumed, polled and closed) and short tone samples
// fire-and-forget. The routines keep no state of their own: a device stays
// open inside the sound device (SoundDevices.h) until a close names its alias.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "services/SoundDevices.h"

namespace nesk {

// The alias of a path: the text after its last backslash or "/" (all of it
// when there is none), cut before its last "." when it has one. "C:\t\temp.wav"
// -> "temp", "a.b.wav" -> "a.b", "name" -> "name".
std::string MciAliasOf(std::string_view path);

// Open "<path>" alias <alias>; Close / Play / Pause "<alias>". Failures have
// no effect and are not reported.
void MciOpen(std::string_view path);
void MciClose(std::string_view path);
void MciPlay(std::string_view path);
void MciPause(std::string_view path);

// Status "<alias>" mode: "playing", "paused", "stopped", or a text beginning
// "NG:" (for example when the file was never opened).
std::string MciMode(std::string_view path);
// Status "<alias>" <item>, the item sent as given ("position": milliseconds).
std::string MciStatus(std::string_view path, std::string_view item);

// Plays a short wave file in the background; a later call cuts it off.
void PlaySoundFile(std::string_view path);

// Sends one command to the process-wide sound device. Returns the device's
// result code (0 on success) and, when reply is given, its answer. The text
// form is read with ParseMciCommand (an unreadable text gives
// MCIERR_PARSE_ERROR); a command naming a file path should be built as an
// MciCommand, so the path is never re-parsed.
uint32_t MciSend(const MciCommand& command, std::string* reply = nullptr);
uint32_t MciSendString(std::string_view command, std::string* reply = nullptr);

}  // namespace nesk
