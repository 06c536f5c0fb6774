/*
 * Turns requests about a sound file into commands for the sound device. MciOpen gives the file an
 * alias made from its path, and the later commands name only that alias, so a file must be opened
 * first and addressed by the same file name. Every command goes through MciSend; PlaySoundFile
 * goes straight to the device.
 */
#include "services/MciSound.h"

namespace nesk {

namespace {

constexpr std::string_view kNoErrorText = "Error (文字列が取れません)";

// Gives the reply up to its first NUL; a failure becomes "NG:" and the device's error text, or
// kNoErrorText when there is none.
std::string StatusReply(const MciCommand& command) {
  std::string reply;
  uint32_t code = MciSend(command, &reply);
  if (code == MCI_OK) {
    size_t nul = reply.find('\0');
    if (nul != std::string::npos) reply.resize(nul);
    return reply;
  }
  std::string text;
  SoundDevice* device = GetSoundDevice();
  if (device && device->GetErrorText(code, text)) {
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
  } else {
    text = kNoErrorText;
  }
  return "NG:" + text;
}

MciCommand AliasCommand(std::string_view verb, std::string_view path) {
  return MciCommand{std::string(verb), MciAliasOf(path), {}};
}

}  // namespace

// "C:\voice\a.b.wav" gives "a.b": only the last extension goes. Files of the same name in
// different folders share one alias.
std::string MciAliasOf(std::string_view path) {
  // Paths keep the backslash, but a native path may come with "/" too.
  size_t slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

uint32_t MciSend(const MciCommand& command, std::string* reply) {
  std::string answer;
  SoundDevice* device = GetSoundDevice();
  uint32_t code = device ? device->SendCommand(command, answer) : MCIERR_NO_SOUND_DEVICE;
  // A failed command empties the reply, so no text from an earlier call is left in it.
  if (reply) *reply = code == MCI_OK ? std::move(answer) : std::string();
  return code;
}

uint32_t MciSendString(std::string_view text, std::string* reply) {
  MciCommand command;
  if (!ParseMciCommand(text, command)) {
    if (reply) reply->clear();
    return MCIERR_PARSE_ERROR;
  }
  return MciSend(command, reply);
}

void MciOpen(std::string_view path) {
  MciSend(MciCommand{"Open", std::string(path), {"alias", MciAliasOf(path)}});
}

void MciClose(std::string_view path) { MciSend(AliasCommand("Close", path)); }
void MciPlay(std::string_view path) { MciSend(AliasCommand("Play", path)); }
void MciPause(std::string_view path) { MciSend(AliasCommand("Pause", path)); }

std::string MciMode(std::string_view path) {
  MciCommand command = AliasCommand("Status", path);
  command.words.push_back("mode");
  return StatusReply(command);
}

std::string MciStatus(std::string_view path, std::string_view item) {
  // The item is sent as the caller gives it, so it splits into words just as
  // it would inside a command text.
  MciCommand command = AliasCommand("Status", path);
  MciCommand parsed;
  // Only the parsed words are taken over, so the alias set by AliasCommand stays. If the text does
  // not parse, the command goes out without words.
  if (ParseMciCommand("Status \"\" " + std::string(item), parsed)) command.words = std::move(parsed.words);
  return StatusReply(command);
}

void PlaySoundFile(std::string_view path) {
  if (SoundDevice* device = GetSoundDevice()) device->PlaySound(path);
}

}  // namespace nesk
