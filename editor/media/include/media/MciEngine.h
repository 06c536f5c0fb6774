// The MCI layer: wave files opened as devices under an alias and driven by
// MCI commands (open, close, play, pause, stop, seek, status mode and
// position), plus PlaySound for short samples. Playing goes to an audio
// back-end (ALSA, or a null back-end that plays nothing); the play position
// is measured on a clock, so it advances with time either way.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "media/WaveFile.h"
#include "services/SoundDevices.h"

namespace nesk {

// A monotonic clock in microseconds.
using MediaClock = std::function<int64_t()>;
MediaClock SteadyMediaClock();

// One playback voice of an audio back-end.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Starts playing the wave from frame `from` to its end in the background,
  // cutting off what this stream played before.
  virtual void Start(std::shared_ptr<const WaveData> wave, size_t from) = 0;
  // Stops at once; safe when nothing plays.
  virtual void Stop() = 0;
  // Whether sound started by Start is still coming out (a device plays its
  // buffered tail after the clock has reached the end of the wave).
  virtual bool Busy() const { return false; }
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::unique_ptr<AudioStream> CreateStream() = 0;
};

// Plays nothing.
std::unique_ptr<AudioBackend> CreateNullAudioBackend();
// Plays through an ALSA playback device ("default": the user's choice);
// nullptr when it cannot be opened.
std::unique_ptr<AudioBackend> CreateAlsaAudioBackend(const std::string& device = "default");

class MciEngine : public SoundDevice {
 public:
  explicit MciEngine(std::unique_ptr<AudioBackend> backend, MediaClock clock = SteadyMediaClock());
  ~MciEngine() override;

  uint32_t SendCommand(const MciCommand& command, std::string& reply) override;
  bool GetErrorText(uint32_t code, std::string& text) override;
  bool PlaySound(std::string_view path) override;

 private:
  enum class Mode { Stopped, Playing, Paused };
  struct Device {
    std::string name;  // the alias, or the path for a file played without opening
    std::shared_ptr<const WaveData> wave;
    Mode mode = Mode::Stopped;
    double position_ms = 0;  // while playing: the position when play started
    int64_t started_us = 0;
    bool auto_close = false;  // opened by a play naming the file; closed at its end
    std::unique_ptr<AudioStream> stream;
  };

  Device* Find(std::string_view name);
  void Update(Device& device);
  void Halt(Device& device);
  void StartPlaying(Device& device);
  void CloseFinished();
  uint32_t Open(const MciCommand& command);
  uint32_t Play(const MciCommand& command);
  uint32_t Seek(Device& device, const std::vector<std::string>& words);
  uint32_t Status(Device& device, const std::vector<std::string>& words, std::string& reply);

  std::mutex mutex_;
  std::unique_ptr<AudioBackend> backend_;
  MediaClock clock_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::unique_ptr<AudioStream> sound_;  // the PlaySound voice
};

// The process's sound device: ALSA when a playback device exists, else the
// null back-end (no sound card is a normal state).
std::unique_ptr<SoundDevice> CreateSystemSoundDevice();
// The null device, for tests and silent use; clock defaults to the steady clock.
std::unique_ptr<SoundDevice> CreateNullSoundDevice(MediaClock clock = SteadyMediaClock());

}  // namespace nesk
