// The sound and MIDI devices the editor talks to, as abstract interfaces.
// The editor's code uses only these; the implementations over ALSA and the
// ALSA sequencer (and the null device used where no sound card exists) live in
// the media library (editor/media), and tests use fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// ---------------------------------------------------------------------------
// MCI devices

// One MCI command: its verb, the device it names (a file path or an alias)
// and the words after it. In text form the device stands between double
// quotes, except in an open command, where it is the path and the alias
// follows unquoted:
//   Open "C:\v\temp.wav" alias temp      {"Open", "C:\v\temp.wav", {"alias", "temp"}}
//   Status "temp" mode                   {"Status", "temp", {"mode"}}
//   Seek "temp" to start                 {"Seek", "temp", {"to", "start"}}
// A path travels as the device field, never re-parsed, so its characters can
// never turn into further words of the command.
struct MciCommand {
  std::string verb;
  std::string device;
  std::vector<std::string> words;
  bool operator==(const MciCommand&) const = default;
};

// The command as text: the verb, the device between double quotes, then the
// words, single blanks between.
std::string FormatMciCommand(const MciCommand& command);
// Reads a command text: blank-separated words, a word starting with a double
// quote running to the next double quote. The first word is the verb, the
// second the device. False (and command untouched) when the text holds no
// device or a quote is not closed.
bool ParseMciCommand(std::string_view text, MciCommand& command);

// Error codes of the MCI layer. 0 is success.
enum MciError : uint32_t {
  MCI_OK = 0,
  MCIERR_NO_SOUND_DEVICE = 1,            // no device installed in this process
  MCIERR_UNRECOGNIZED_KEYWORD = 259,
  MCIERR_UNRECOGNIZED_COMMAND = 261,
  MCIERR_INVALID_DEVICE_NAME = 263,      // not open
  MCIERR_MISSING_PARAMETER = 273,
  MCIERR_FILE_NOT_FOUND = 275,
  MCIERR_OUTOFRANGE = 282,
  MCIERR_DUPLICATE_ALIAS = 289,
  MCIERR_INVALID_FILE = 296,             // not a playable wave file
  MCIERR_PARSE_ERROR = 300,
};

// The MCI layer: devices opened by alias, driven by commands, answering with
// a reply text or an error code. Called from the window thread.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Runs one command. Returns 0 and sets reply (empty for commands without
  // an answer), or returns an error code.
  virtual uint32_t SendCommand(const MciCommand& command, std::string& reply) = 0;
  // The text of an error code; false when the code has none.
  virtual bool GetErrorText(uint32_t code, std::string& text) = 0;
  // Starts a short wave file playing in the background and returns at once;
  // it cuts off whatever an earlier call was playing. False when the file
  // cannot be played.
  virtual bool PlaySound(std::string_view path) = 0;
};

// The process-wide sound device used by the MCI routines (MciSound.h); not
// owned. Until one is installed every command fails with
// MCIERR_NO_SOUND_DEVICE.
void SetSoundDevice(SoundDevice* device);
SoundDevice* GetSoundDevice();

// ---------------------------------------------------------------------------
// MIDI devices

// Kinds of input that an open MIDI input delivers, numbered as the
// multimedia system's input messages.
constexpr uint32_t MM_MIM_DATA = 963;       // one short message
constexpr uint32_t MM_MIM_LONGDATA = 964;   // a system-exclusive message
constexpr uint32_t MM_MIM_LONGERROR = 966;  // a broken system-exclusive message

// A short message packed as status | data1 << 8 | data2 << 16; the data
// bytes are kept to 7 bits.
constexpr uint32_t MidiShortMessage(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
  return (status & 0xFF) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16;
}
// The number of bytes a short message occupies on the wire, from its status
// (1 to 3; 0 for a status byte that starts no short message).
int MidiShortMessageSize(uint8_t status);

struct MidiInputEvent {
  uint32_t message = MM_MIM_DATA;
  uint32_t data = 0;            // MM_MIM_DATA: the packed short message
  std::vector<uint8_t> bytes;   // MM_MIM_LONGDATA: the bytes received
};

// One MIDI input and one MIDI output, chosen by number from the lists of
// device names. Having no device at all is a normal state: the lists are
// then empty. Every call except the notify function comes from the window
// thread.
class MidiPorts {
 public:
  virtual ~MidiPorts() = default;
  virtual std::vector<std::string> InputNames() = 0;
  virtual std::vector<std::string> OutputNames() = 0;

  // Opens input number index (closing one that is open). From then on each
  // message received is queued and notify is called, from whatever thread
  // the device delivers on; the window thread takes the queued messages with
  // TakeInput. 0 when open, else an error code.
  virtual int OpenInput(int index, std::function<void()> notify) = 0;
  // The oldest queued input message; false when none is waiting.
  virtual bool TakeInput(MidiInputEvent& event) = 0;
  virtual bool InputOpen() const = 0;
  // Stops and closes the input, dropping what is queued. Safe when closed.
  virtual void CloseInput() = 0;

  // Opens output number index (closing one that is open). 0 or an error code.
  virtual int OpenOutput(int index) = 0;
  virtual bool OutputOpen() const = 0;
  // Sends a packed short message / system-exclusive bytes. 0 or an error code.
  virtual int SendShort(uint32_t message) = 0;
  virtual int SendLong(std::span<const uint8_t> bytes) = 0;
  // Silences every sounding note and closes the output. Safe when closed.
  virtual void CloseOutput() = 0;
};

}  // namespace nesk
