/*
 * Plays wave files by answering text commands on named devices, and single sounds on a separate
 * stream. SendCommand takes the lock, closes finished one-time devices, then hands the command to
 * the method for its verb. While a device plays, its place is position_ms plus the clock time
 * since started_us, so these two and the mode must change together. No timer runs here: a device
 * that has reached its end is noticed when the next command arrives. Without an audio backend
 * silent streams are used and the clock still moves the positions.
 */
#include "media/MciEngine.h"

#include <chrono>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/paths.h"

namespace nesk {

namespace {

// Folds ASCII letters only, whatever the locale; the bytes of UTF-8 names pass through unchanged
// and must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

class NullStream : public AudioStream {
 public:
  void Start(std::shared_ptr<const WaveData>, size_t) override {}
  void Stop() override {}
};

class NullBackend : public AudioBackend {
 public:
  std::unique_ptr<AudioStream> CreateStream() override { return std::make_unique<NullStream>(); }
};

}  // namespace

// A steady clock does not jump when the system time is set. Only differences between two readings
// are used, so its starting point does not matter.
MediaClock SteadyMediaClock() {
  return [] {
    return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
}

std::unique_ptr<AudioBackend> CreateNullAudioBackend() { return std::make_unique<NullBackend>(); }

// Either argument may be null and is then replaced, so the other methods use backend_ and clock_
// without checking them.
MciEngine::MciEngine(std::unique_ptr<AudioBackend> backend, MediaClock clock)
    : backend_(backend ? std::move(backend) : CreateNullAudioBackend()),
      clock_(clock ? std::move(clock) : SteadyMediaClock()) {}

// Takes no lock, so no other thread may still be using the engine.
MciEngine::~MciEngine() {
  for (auto& device : devices_) Halt(*device);
  if (sound_) sound_->Stop();
}

// The pointer stays good while other devices are added, since the list holds owning pointers, but
// not after its own device is erased.
MciEngine::Device* MciEngine::Find(std::string_view name) {
  for (auto& device : devices_) {
    if (SameWord(device->name, name)) return device.get();
  }
  return nullptr;
}

// Brings a playing device up to the clock: once the clock has passed the end
// of the wave and the sound has come out, it has stopped there by itself.
void MciEngine::Update(Device& device) {
  if (device.mode != Mode::Playing) return;
  double length = device.wave->LengthMs();
  double position = device.position_ms + double(clock_() - device.started_us) / 1000.0;
  // The sound comes out later than the clock says. A 2000 ms wave started at 500 ms reaches its
  // end after 1500 ms, yet counts as playing until the stream is no longer busy.
  if (position >= length && !device.stream->Busy()) {
    device.position_ms = length;
    device.mode = Mode::Stopped;
  }
}

// Stops sound at the current position (pause, stop, seek, close).
void MciEngine::Halt(Device& device) {
  // Only a playing device has moved since position_ms was stored. The mode is left alone, so the
  // caller must change it; left at Playing, the same elapsed time would be added again.
  if (device.mode == Mode::Playing) {
    double position = device.position_ms + double(clock_() - device.started_us) / 1000.0;
    device.position_ms = std::min(position, device.wave->LengthMs());
  }
  device.stream->Stop();
}

void MciEngine::StartPlaying(Device& device) {
  if (device.position_ms >= device.wave->LengthMs()) {
    device.mode = Mode::Stopped;  // at the end there is nothing left to play
    return;
  }
  // Turns milliseconds into a frame number: 500 ms at 44100 Hz is frame 22050.
  size_t from = size_t(std::floor(device.position_ms * device.wave->sample_rate / 1000.0));
  device.started_us = clock_();
  device.mode = Mode::Playing;
  device.stream->Start(device.wave, from);
}

// Removes the devices that Play opened from a bare file name once they have stopped. A paused one
// stays.
void MciEngine::CloseFinished() {
  for (size_t i = 0; i < devices_.size();) {
    Device& device = *devices_[i];
    Update(device);
    if (device.auto_close && device.mode == Mode::Stopped) {
      Halt(device);
      // Erasing moves the next device into place i, so i advances only when nothing was removed.
      devices_.erase(devices_.begin() + i);
    } else {
      ++i;
    }
  }
}

// Everything is checked before the list changes, so a failed open leaves no trace. Without an
// alias the path itself is the name.
uint32_t MciEngine::Open(const MciCommand& command) {
  std::string name = command.device;
  const auto& words = command.words;
  for (size_t i = 0; i < words.size(); ++i) {
    if (SameWord(words[i], "alias")) {
      if (i + 1 >= words.size()) return MCIERR_MISSING_PARAMETER;
      name = words[++i];
    } else {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
  }
  if (name.empty()) return MCIERR_MISSING_PARAMETER;
  if (Find(name)) return MCIERR_DUPLICATE_ALIAS;
  if (!FileExists(command.device)) return MCIERR_FILE_NOT_FOUND;
  auto wave = std::make_shared<WaveData>();
  if (!ReadWaveFile(command.device, *wave)) return MCIERR_INVALID_FILE;
  auto device = std::make_unique<Device>();
  device->name = std::move(name);
  device->wave = std::move(wave);
  device->stream = backend_->CreateStream();
  devices_.push_back(std::move(device));
  return MCI_OK;
}

uint32_t MciEngine::Play(const MciCommand& command) {
  if (!command.words.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
  Device* device = Find(command.device);
  if (!device) {
    // A play that names a file rather than an alias opens it for the
    // duration of the play.
    if (!FileExists(command.device)) return MCIERR_INVALID_DEVICE_NAME;
    uint32_t code = Open(MciCommand{"Open", command.device, {}});
    if (code != MCI_OK) return code;
    // Open adds to the end of the list, so the last device is the new one.
    device = devices_.back().get();
    device->auto_close = true;
  }
  // A second play does not restart the wave; a paused device goes on from position_ms.
  if (device->mode == Mode::Playing) return MCI_OK;
  StartPlaying(*device);
  return MCI_OK;
}

uint32_t MciEngine::Seek(Device& device, const std::vector<std::string>& words) {
  if (words.empty() || !SameWord(words[0], "to") || words.size() < 2) return MCIERR_MISSING_PARAMETER;
  if (words.size() > 2) return MCIERR_UNRECOGNIZED_KEYWORD;
  double length = device.wave->LengthMs();
  double target;
  if (SameWord(words[1], "start")) {
    target = 0;
  } else if (SameWord(words[1], "end")) {
    target = length;
  } else {
    double ms;
    if (!ParseDecimal(words[1], ms) || ms != std::floor(ms)) return MCIERR_UNRECOGNIZED_KEYWORD;
    // The length may have a fraction: for 1234.5 ms a seek to 1235 is accepted and cut to 1234.5,
    // while 1236 is refused.
    if (ms < 0 || ms > std::ceil(length)) return MCIERR_OUTOFRANGE;
    target = std::min(ms, length);
  }
  // Halt comes before the new position is stored, because for a playing device it writes
  // position_ms itself. The device stays stopped until the next play.
  Halt(device);
  device.mode = Mode::Stopped;
  device.position_ms = target;
  return MCI_OK;
}

uint32_t MciEngine::Status(Device& device, const std::vector<std::string>& words, std::string& reply) {
  if (words.empty()) return MCIERR_MISSING_PARAMETER;
  if (words.size() > 1) return MCIERR_UNRECOGNIZED_KEYWORD;
  if (SameWord(words[0], "mode")) {
    reply = device.mode == Mode::Playing ? "playing" : device.mode == Mode::Paused ? "paused" : "stopped";
    return MCI_OK;
  }
  if (SameWord(words[0], "position")) {
    double position = device.position_ms;
    if (device.mode == Mode::Playing) position += double(clock_() - device.started_us) / 1000.0;
    // Whole milliseconds, rounded down, and never past the end even while the last of the sound is
    // still coming out.
    reply = std::to_string(Floor(std::min(position, device.wave->LengthMs())));
    return MCI_OK;
  }
  return MCIERR_UNRECOGNIZED_KEYWORD;
}

uint32_t MciEngine::SendCommand(const MciCommand& command, std::string& reply) {
  std::lock_guard lock(mutex_);
  reply.clear();
  // Runs before the verb is looked at, so the name of a file that has played out is free again and
  // playing it once more starts from the beginning.
  CloseFinished();
  const std::string& verb = command.verb;
  if (SameWord(verb, "open")) return Open(command);
  if (SameWord(verb, "play")) return Play(command);

  bool known = SameWord(verb, "close") || SameWord(verb, "pause") || SameWord(verb, "stop") ||
               SameWord(verb, "seek") || SameWord(verb, "status");
  // The verb is judged before the device, so an unknown verb gives the same error whether or not
  // the device is open.
  if (!known) return MCIERR_UNRECOGNIZED_COMMAND;
  Device* device = Find(command.device);
  if (!device) return MCIERR_INVALID_DEVICE_NAME;
  if (SameWord(verb, "seek")) return Seek(*device, command.words);
  if (SameWord(verb, "status")) return Status(*device, command.words, reply);
  if (!command.words.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
  if (SameWord(verb, "close")) {
    Halt(*device);
    std::erase_if(devices_, [device](const auto& d) { return d.get() == device; });
    return MCI_OK;
  }
  // Neither pause nor stop rewinds. Stop also turns a paused device into a stopped one, while
  // pause leaves a stopped device as it is.
  if (device->mode == Mode::Playing) {
    Halt(*device);
    device->mode = SameWord(verb, "pause") ? Mode::Paused : Mode::Stopped;
  } else if (SameWord(verb, "stop")) {
    device->mode = Mode::Stopped;
  }
  return MCI_OK;
}

// Returns false for codes not listed, MCI_OK among them, and leaves text untouched.
bool MciEngine::GetErrorText(uint32_t code, std::string& text) {
  switch (code) {
    case MCIERR_NO_SOUND_DEVICE: text = "No sound device is installed."; return true;
    case MCIERR_UNRECOGNIZED_KEYWORD: text = "The command holds an unknown word."; return true;
    case MCIERR_UNRECOGNIZED_COMMAND: text = "Unknown command."; return true;
    case MCIERR_INVALID_DEVICE_NAME: text = "The device is not open."; return true;
    case MCIERR_MISSING_PARAMETER: text = "The command lacks a parameter."; return true;
    case MCIERR_FILE_NOT_FOUND: text = "The file cannot be found."; return true;
    case MCIERR_OUTOFRANGE: text = "The position lies outside the file."; return true;
    case MCIERR_DUPLICATE_ALIAS: text = "The alias is already in use."; return true;
    case MCIERR_INVALID_FILE: text = "The file is not a playable wave file."; return true;
    case MCIERR_PARSE_ERROR: text = "The command cannot be read."; return true;
    default: return false;
  }
}

bool MciEngine::PlaySound(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (!sound_) sound_ = backend_->CreateStream();
  // The sound before is cut off even when the new file then cannot be read.
  sound_->Stop();
  auto wave = std::make_shared<WaveData>();
  if (!ReadWaveFile(path, *wave)) return false;
  sound_->Start(std::move(wave), 0);
  return true;
}

std::unique_ptr<SoundDevice> CreateNullSoundDevice(MediaClock clock) {
  return std::make_unique<MciEngine>(CreateNullAudioBackend(), std::move(clock));
}

std::unique_ptr<SoundDevice> CreateSystemSoundDevice() {
  auto backend = CreateAlsaAudioBackend();
  // With no usable playback device the engine still works, in silence.
  if (!backend) backend = CreateNullAudioBackend();
  return std::make_unique<MciEngine>(std::move(backend));
}

}  // namespace nesk
