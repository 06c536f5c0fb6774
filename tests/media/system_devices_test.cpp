// The real devices of this machine: whatever is there (often nothing on a
// build machine), they must answer as a normal state, never fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "media/MciEngine.h"
#include "media/MidiSystemPorts.h"
#include "media_test_util.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;

TEST(SystemDevices, SoundDevicePlaysOrKeepsTimeWithoutACard) {
  std::string pattern = (fs::temp_directory_path() / "nesk-snd-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path wav = fs::path(pattern) / "tone.wav";
  std::ofstream(wav, std::ios::binary) << test::SilentWave(200);

  auto device = CreateSystemSoundDevice();
  std::string reply;
  ASSERT_EQ(device->SendCommand({"Open", wav.string(), {"alias", "tone"}}, reply), MCI_OK);
  EXPECT_EQ(device->SendCommand({"Play", "tone", {}}, reply), MCI_OK);
  EXPECT_EQ(device->SendCommand({"Status", "tone", {"mode"}}, reply), MCI_OK);
  EXPECT_TRUE(reply == "playing" || reply == "stopped") << reply;
  EXPECT_EQ(device->SendCommand({"Pause", "tone", {}}, reply), MCI_OK);
  EXPECT_EQ(device->SendCommand({"Play", "tone", {}}, reply), MCI_OK);
  EXPECT_TRUE(device->PlaySound(wav.string()));
  EXPECT_EQ(device->SendCommand({"Close", "tone", {}}, reply), MCI_OK);
  device.reset();  // stops the sample still playing
  fs::remove_all(pattern);
}

// ALSA's "null" device takes samples like a card but keeps none; it runs
// the playback thread without sound hardware.
TEST(SystemDevices, AlsaStreamsPlayStopAndRestartOnTheNullPcm) {
  auto backend = CreateAlsaAudioBackend("null");
  if (!backend) GTEST_SKIP() << "ALSA has no null device here";
  auto wave = std::make_shared<WaveData>();
  wave->sample_rate = 8000;
  wave->channels = 2;
  wave->samples.assign(8000 * 2, 100);
  auto stream = backend->CreateStream();
  stream->Start(wave, 4000);
  stream->Start(wave, 0);  // cuts off the first start
  stream->Stop();
  EXPECT_FALSE(stream->Busy());
  stream->Start(wave, 8000);  // from the end: nothing to write
  stream->Stop();
  stream->Stop();
  stream->Start(wave, 0);
  stream.reset();  // destroyed while it may still play
  EXPECT_EQ(CreateAlsaAudioBackend("no-such-device"), nullptr);
}

TEST(SystemDevices, MidiPortsWithoutDevicesAreAnEmptyNormalState) {
  auto ports = CreateSystemMidiPorts();
  std::vector<std::string> inputs = ports->InputNames();
  std::vector<std::string> outputs = ports->OutputNames();
  EXPECT_NE(ports->OpenInput(int(inputs.size()), [] {}), 0);
  EXPECT_NE(ports->OpenOutput(int(outputs.size())), 0);
  EXPECT_FALSE(ports->InputOpen());
  EXPECT_FALSE(ports->OutputOpen());
  EXPECT_NE(ports->SendShort(MidiShortMessage(0x90, 60, 100)), 0);
  MidiInputEvent event;
  EXPECT_FALSE(ports->TakeInput(event));
  ports->CloseInput();
  ports->CloseOutput();
}

}  // namespace
}  // namespace nesk
