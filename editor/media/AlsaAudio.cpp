// Wave playback through ALSA: each stream plays on a thread of its own,
// opening the default playback device for each start and closing it when the
// wave has played out or the stream is stopped.
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <string>
#include <thread>

#include "media/MciEngine.h"

namespace nesk {

namespace {

constexpr unsigned kLatencyUs = 100000;
constexpr size_t kChunkFrames = 1024;

// ALSA reports its own errors on stderr; a missing card is a normal state
// here, so they are dropped.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaStream : public AudioStream {
 public:
  explicit AlsaStream(std::string device) : device_(std::move(device)) {}
  ~AlsaStream() override { Stop(); }

  void Start(std::shared_ptr<const WaveData> wave, size_t from) override {
    Stop();
    stop_ = false;
    busy_ = true;
    thread_ = std::thread([this, wave = std::move(wave), from] {
      Run(*wave, from);
      busy_ = false;
    });
  }

  bool Busy() const override { return busy_; }

  void Stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(const WaveData& wave, size_t from) {
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a device held by another program
    // fails at once instead of holding up a stop; then written blocking.
    if (snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels,
                           wave.sample_rate, 1, kLatencyUs) < 0) {
      snd_pcm_close(pcm);
      return;
    }
    size_t frames = wave.Frames();
    size_t at = std::min(from, frames);
    while (!stop_ && at < frames) {
      size_t n = std::min(kChunkFrames, frames - at);
      snd_pcm_sframes_t written = snd_pcm_writei(pcm, wave.samples.data() + at * wave.channels, n);
      if (written < 0) {
        if (snd_pcm_recover(pcm, int(written), 1) < 0) break;
        continue;
      }
      at += size_t(written);
    }
    // Let the buffered tail play out, still answering a stop at once.
    while (!stop_) {
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm, &delay) < 0 || delay <= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
  }

  std::string device_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  std::thread thread_;
};

class AlsaBackend : public AudioBackend {
 public:
  explicit AlsaBackend(std::string device) : device_(std::move(device)) {}
  std::unique_ptr<AudioStream> CreateStream() override { return std::make_unique<AlsaStream>(device_); }

 private:
  std::string device_;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateAlsaAudioBackend(const std::string& device) {
  snd_lib_error_set_handler(QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  snd_pcm_close(pcm);
  return std::make_unique<AlsaBackend>(device);
}

}  // namespace nesk
