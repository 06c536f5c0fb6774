/*
 * Holds the process-wide sound device pointer, turns MCI commands into text and back, and sizes
 * short MIDI messages. FormatMciCommand puts the device in quotes so that ParseMciCommand reads it
 * back as one word. The pointer is null until SetSoundDevice is called.
 */
#include "services/SoundDevices.h"

namespace nesk {

namespace {
SoundDevice* g_sound_device = nullptr;
}  // namespace

void SetSoundDevice(SoundDevice* device) { g_sound_device = device; }
SoundDevice* GetSoundDevice() { return g_sound_device; }

std::string FormatMciCommand(const MciCommand& command) {
  std::string text = command.verb;
  text += " \"";
  text += command.device;
  text += '"';
  for (const std::string& word : command.words) {
    text += ' ';
    text += word;
  }
  return text;
}

// A quote counts only at the start of a word and keeps blanks inside it: play "my song" gives the
// device my song. On false, command is untouched.
bool ParseMciCommand(std::string_view text, MciCommand& command) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      words.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  if (words.size() < 2) return false;
  command.verb = std::move(words[0]);
  command.device = std::move(words[1]);
  command.words.assign(std::make_move_iterator(words.begin() + 2), std::make_move_iterator(words.end()));
  return true;
}

int MidiShortMessageSize(uint8_t status) {
  if (status < 0x80) return 0;
  // 0xD5 & 0xE0 is 0xC0, giving 2; 0x95 & 0xE0 is 0x80, giving 3.
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change, channel pressure: 2
  switch (status) {
    case 0xF1:  // time-code quarter frame
    case 0xF3:  // song select
      return 2;
    case 0xF2:  // song position pointer
      return 3;
    case 0xF0:  // system exclusive: a long message
    case 0xF7:
      return 0;
    default:  // tune request and the real-time messages
      return 1;
  }
}

}  // namespace nesk
