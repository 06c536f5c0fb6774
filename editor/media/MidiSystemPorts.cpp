/*
 * Lists, opens and drives the machine's MIDI ports through RtMidi on the ALSA sequencer. Ensure
 * makes the RtMidi objects when first needed, and a null one means there is no sequencer. Incoming
 * messages arrive on another thread, where Received queues them under mutex_ and calls the notify
 * function; the program then fetches them with TakeInput. Ports are chosen by their place in the
 * name lists, and opening one closes the one before it.
 */
#include "media/MidiSystemPorts.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <deque>
#include <mutex>

namespace nesk {

namespace {

// Results of the open and send methods, where 0 means success.
constexpr int kNoSuchDevice = 2;
constexpr int kCannotOpen = 3;
constexpr int kNotOpen = 4;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// RtMidi reports errors through this callback instead of throwing; the
// callers look at whether the port opened.
void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// Whether the ALSA sequencer can be opened. Checked quietly first, since
// RtMidi reports a missing sequencer on stderr, and a machine without one is
// a normal state.
bool SequencerPresent() {
  // The handler holds for the whole process and stays set, so ALSA's messages during RtMidi's
  // later calls are dropped too.
  snd_lib_error_set_handler(QuietAlsaErrors);
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
  snd_seq_close(seq);
  return true;
}

template <typename Port>
std::unique_ptr<Port> MakePort(const char* client) {
  if (!SequencerPresent()) return nullptr;
  try {
    // The constructor runs before the error callback is set, so its failure still comes as an
    // exception.
    auto port = std::make_unique<Port>(RtMidi::LINUX_ALSA, client);
    port->setErrorCallback(IgnoreRtMidiError, nullptr);
    return port;
  } catch (const RtMidiError&) {
    return nullptr;  // no sequencer on this machine
  }
}

template <typename Port>
std::vector<std::string> PortNames(Port* port) {
  std::vector<std::string> names;
  if (!port) return names;
  try {
    unsigned count = port->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      // One entry per port number, so that a name's place is its number; a
      // port whose name cannot be read stays as an empty entry.
      names.push_back(StableMidiPortName(port->getPortName(i)));
    }
  } catch (const RtMidiError&) {
  }
  return names;
}

class SystemMidiPorts : public MidiPorts {
 public:
  std::vector<std::string> InputNames() override {
    Ensure();
    return PortNames(in_.get());
  }
  std::vector<std::string> OutputNames() override {
    Ensure();
    return PortNames(out_.get());
  }

  int OpenInput(int index, std::function<void()> notify) override {
    // Closing comes first because it also clears the queue and notify_; done later it would wipe
    // out the new function.
    CloseInput();
    Ensure();
    if (!in_ || index < 0 || unsigned(index) >= in_->getPortCount()) return kNoSuchDevice;
    {
      std::lock_guard lock(mutex_);
      notify_ = std::move(notify);
    }
    try {
      // The callback and notify_ are in place before the port opens, so that the first message
      // already finds them.
      in_->setCallback(&SystemMidiPorts::Received, this);
      in_->ignoreTypes(false, false, true);  // keep system exclusive and timing; drop active sensing
      in_->openPort(unsigned(index), "NESK MIDI In");
    } catch (const RtMidiError&) {
    }
    if (!in_->isPortOpen()) {
      CloseInput();
      return kCannotOpen;
    }
    return 0;
  }

  // Hands out the oldest message first and returns false when none is left, so a caller can loop
  // until then.
  bool TakeInput(MidiInputEvent& event) override {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

  bool InputOpen() const override { return in_ && in_->isPortOpen(); }

  void CloseInput() override {
    if (in_) {
      try {
        // Done before the lock is taken: the input thread may be waiting for mutex_ in Received,
        // and joining it with the lock held would never end. For the same reason notify must not
        // close the input itself.
        in_->closePort();  // joins the sequencer's input thread
        in_->cancelCallback();
      } catch (const RtMidiError&) {
      }
    }
    std::lock_guard lock(mutex_);
    queue_.clear();
    notify_ = nullptr;
  }

  int OpenOutput(int index) override {
    CloseOutput();
    Ensure();
    if (!out_ || index < 0 || unsigned(index) >= out_->getPortCount()) return kNoSuchDevice;
    try {
      out_->openPort(unsigned(index), "NESK MIDI Out");
    } catch (const RtMidiError&) {
    }
    return out_->isPortOpen() ? 0 : kCannotOpen;
  }

  bool OutputOpen() const override { return out_ && out_->isPortOpen(); }

  int SendShort(uint32_t message) override {
    // The lowest byte goes first: 0x403C90 is sent as 90 3C 40, a note on. The status byte decides
    // how many of the three are sent.
    uint8_t bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    int size = MidiShortMessageSize(bytes[0]);
    if (size == 0) return kNotOpen;
    return Send(bytes, size_t(size));
  }

  int SendLong(std::span<const uint8_t> bytes) override { return Send(bytes.data(), bytes.size()); }

  void CloseOutput() override {
    if (!OutputOpen()) return;
    // All notes off on every channel, as a reset of the output does.
    for (uint8_t channel = 0; channel < 16; ++channel) {
      // Sent while the port is still open; notes held at this moment could otherwise sound on.
      // Channel index 9 gives the bytes B9 7B 00.
      uint8_t off[3] = {uint8_t(0xB0 | channel), 123, 0};
      Send(off, 3);
    }
    try {
      out_->closePort();
    } catch (const RtMidiError&) {
    }
  }

  ~SystemMidiPorts() override {
    // Ends the input thread before the queue and the mutex it uses are destroyed.
    CloseInput();
    CloseOutput();
  }

 private:
  // An object that could not be made stays null and is tried again at the next call, so a
  // sequencer that appears later is found.
  void Ensure() {
    if (!in_) in_ = MakePort<RtMidiIn>("NESK");
    if (!out_) out_ = MakePort<RtMidiOut>("NESK");
  }

  int Send(const uint8_t* bytes, size_t size) {
    if (!OutputOpen() || size == 0) return kNotOpen;
    try {
      out_->sendMessage(bytes, size);
    } catch (const RtMidiError&) {
      return kCannotOpen;
    }
    return 0;
  }

  // Runs on the sequencer's input thread.
  static void Received(double, std::vector<unsigned char>* message, void* self_ptr) {
    auto* self = static_cast<SystemMidiPorts*>(self_ptr);
    if (!message || message->empty()) return;
    MidiInputEvent event;
    // A system exclusive message has no fixed length and keeps all its bytes. Others are packed
    // into one number, low byte first, the layout SendShort takes.
    if ((*message)[0] == 0xF0) {
      event.message = MM_MIM_LONGDATA;
      event.bytes.assign(message->begin(), message->end());
    } else {
      event.message = MM_MIM_DATA;
      for (size_t i = 0; i < message->size() && i < 3; ++i) event.data |= uint32_t((*message)[i]) << (8 * i);
    }
    std::function<void()> notify;
    {
      std::lock_guard lock(self->mutex_);
      self->queue_.push_back(std::move(event));
      // The function is copied under the lock but called after it is released, so that it may call
      // TakeInput, which takes the same lock.
      notify = self->notify_;
    }
    if (notify) notify();
  }

  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::mutex mutex_;
  std::deque<MidiInputEvent> queue_;
  std::function<void()> notify_;
};

}  // namespace

// Cuts the client and port numbers off the end of a name, since they can differ from one start to
// the next: "Synth MIDI 1 20:0" becomes "Synth MIDI 1". A name ending in a plain number, such as
// "Synth 1", is kept whole.
std::string StableMidiPortName(std::string_view name) {
  size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  size_t blank = name.rfind(' ');
  if (blank != std::string_view::npos) {
    std::string_view tail = name.substr(blank + 1);
    size_t colon = tail.find(':');
    if (colon != std::string_view::npos && AllDigits(tail.substr(0, colon)) && AllDigits(tail.substr(colon + 1))) {
      name = name.substr(0, blank);
    }
  }
  return std::string(name);
}

std::unique_ptr<MidiPorts> CreateSystemMidiPorts() { return std::make_unique<SystemMidiPorts>(); }

}  // namespace nesk
