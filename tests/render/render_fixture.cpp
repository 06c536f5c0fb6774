/*
 * Builds a throwaway folder tree in which a render can run, and a host that logs the render's
 * calls and can interrupt it. The constructor fills the program folder and points the editor
 * settings and the environment at it; a voice bank must then be made before rendering, so that its
 * entries are loaded. Project hands the same paths to the render, and afterwards ReadMonoWave and
 * ResamplerCalls show what came out and which calls were made. Settings, environment and the
 * cancel flag belong to the whole process, so the destructor clears up and two worlds should not
 * live at once.
 */
#include "render_fixture.h"

#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
// By its path from here: the benchmarks build this file too.
#include "../common/include/test_wav.h"

namespace nesk::test {
namespace fs = std::filesystem;

namespace {

// The peak of 12000 stays well inside the 16-bit range. The sample count is cut down to a whole
// number, so 1.0 s gives 44100 samples.
void WriteTone(const fs::path& path, double hz, double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100));
  for (size_t k = 0; k < samples.size(); ++k)
    samples[k] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * k / 44100.0)));
  testing_wav::WritePcmWav(path.string(), samples);
}

// Reads four bytes, low byte first, by starting from the highest. The unsigned cast stops bytes
// from 0x80 up from spreading their sign into the result. The caller must make sure that at + 4
// does not pass the end.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(k)]);
  return v;
}

}  // namespace

RenderWorld::RenderWorld(bool with_library) {
  std::string pattern = (fs::temp_directory_path() / "nesk_render_XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder name
  // only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  program = root / "program";
  voice = root / "voice";
  work = root / "work";
  for (const auto& d : {program, voice, work}) fs::create_directories(d);
  const fs::path bin = NESK_BIN_DIR;
  const fs::path fakes = NESK_RENDER_FAKES;
  // The tools are copied, not linked, so a test can replace them in its own world without touching
  // the build folder.
  fs::copy_file(bin / "tapejoin", program / "tapejoin");
  fs::copy_file(bin / "tapejoin2.so", program / "tapejoin2.so");
  fs::copy_file(fakes / "resampler", program / "resampler");
  if (with_library) fs::copy_file(fakes / "resamplerlib.so", program / "resamplerlib.so");
  // The reset comes before the tool paths are set, since it would otherwise undo them.
  ResetEditorSettings();
  SetProgramFolder(program.string());
  EditorSettings().Tool1Path = (program / "tapejoin").string();
  EditorSettings().Tool2Path = (program / "resampler").string();
  // A cancel left over from an earlier test would otherwise be seen by the first render here.
  AbortRequested = 0;
  log = (root / "calls.log").string();
  setenv("NESK_FAKE_RESAMPLER_LOG", log.c_str(), 1);
}

// The constructor sets only the log variable, but tests set others, such as the hold pair, and one
// left behind would hold up a resampler in a later test. The error code form of remove_all keeps a
// failed delete from throwing out of a destructor.
RenderWorld::~RenderWorld() {
  unsetenv("NESK_FAKE_RESAMPLER_LOG");
  unsetenv("NESK_FAKE_RESAMPLER_TABLE");
  unsetenv("NESK_FAKE_RESAMPLER_SLOW");
  unsetenv("NESK_FAKE_RESAMPLER_EMPTY");
  unsetenv("NESK_FAKE_RESAMPLER_HOLD");
  unsetenv("NESK_FAKE_RESAMPLER_HOLD_UNTIL");
  ClearVoiceData();
  AbortRequested = 0;
  std::error_code ec;
  fs::remove_all(root, ec);
}

void RenderWorld::MakeVoiceBank(const std::vector<ToneSample>& samples) {
  std::string oto;
  for (const auto& s : samples) {
    WriteTone(voice / (s.alias + ".wav"), s.hz, 1.0);
    // For sample a of the default bank this gives the line a.wav=a,0,40,0,30,10.
    oto += s.alias + ".wav=" + s.alias + "," + s.oto + "\r\n";
  }
  // The temporary stream closes at the end of this statement, so the file is complete before
  // LoadOtoIni reads it.
  std::ofstream(voice / "oto.ini", std::ios::binary) << Utf8ToCp932(oto);
  LoadOtoIni(voice.string());
  LoadPrefixMap(voice.string());
}

void RenderWorld::MakeDefaultVoiceBank() {
  MakeVoiceBank({{"a", 220, "0,40,0,30,10"}, {"ka", 330, "0,40,0,30,10"}, {"sa", 440, "0,40,0,30,10"}});
}

// Rebuilds the paths from the root alone, so the folder and tool names must stay the same as those
// in the RenderWorld constructor.
ProjectState WorldProject(const fs::path& root) {
  ProjectState p;
  p.ProjectPath = (root / "work" / "song.nks").string();
  p.VoiceDir = (root / "voice").string();
  p.Tool1 = (root / "program" / "tapejoin").string();
  p.Tool2 = (root / "program" / "resampler").string();
  p.Tempo = 120;
  return p;
}

ProjectState RenderWorld::Project() const { return WorldProject(root); }

bool RenderWorld::UseBuiltResampler() {
  const fs::path bin = NESK_BIN_DIR;
  // Both files are looked for before either is copied, so a build with only one of them cannot
  // leave a mixed pair.
  if (!fs::exists(bin / "resampler") || !fs::exists(bin / "resamplerlib.so")) return false;
  fs::copy_file(bin / "resampler", program / "resampler", fs::copy_options::overwrite_existing);
  fs::copy_file(bin / "resamplerlib.so", program / "resamplerlib.so", fs::copy_options::overwrite_existing);
  return true;
}

// Reads the log afresh each time, so a host can poll it during a render. Before the first call
// there may be no log, which gives an empty list.
std::vector<std::string> RenderWorld::ResamplerCalls() const {
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A missing file gives an empty string, the same as an empty file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Walks the chunks until data. A file passes only if fmt comes before data, the sound is 16-bit
// mono, and data ends exactly at the end of the file. With three samples the file has 50 bytes:
// the RIFF size is 42, and data at 36 ends at 36 + 8 + 6. The rate may already be set when false
// is returned.
bool ReadMonoWave(const std::string& path, std::vector<int16_t>& samples, int32_t* rate) {
  const std::string b = FileBytes(path);
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  if (U32(b, 4) != b.size() - 8) return false;
  size_t at = 12;
  bool fmt_ok = false;
  while (at + 8 <= b.size()) {
    const uint32_t size = U32(b, at + 4);
    if (b.compare(at, 4, "fmt ") == 0) {
      const auto channels = static_cast<unsigned char>(b[at + 10]);
      const auto bits = static_cast<unsigned char>(b[at + 22]);
      if (rate) *rate = static_cast<int32_t>(U32(b, at + 12));
      fmt_ok = channels == 1 && bits == 16;
    } else if (b.compare(at, 4, "data") == 0) {
      if (!fmt_ok || at + 8 + size != b.size()) return false;
      samples.resize(size / 2);
      for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<int16_t>(static_cast<unsigned char>(b[at + 8 + 2 * k]) |
                                          static_cast<unsigned char>(b[at + 9 + 2 * k]) << 8);
      return true;
    }
    // Chunks start on even offsets, so an odd size is followed by a pad byte: a chunk of 5 bytes
    // moves on by 14.
    at += 8 + size + (size & 1u);
  }
  return false;
}

NoteSequence MakeSong(const std::vector<std::tuple<std::string, int32_t, std::string>>& notes) {
  NoteSequence s;
  for (const auto& [lyric, length, options] : notes) {
    s.Words.push_back(lyric);
    s.Lengs.push_back(length);
    s.Notes.push_back(36);
    // Five tabs put the options in the sixth field. Tests that need flags overwrite the entry and
    // place them after four tabs.
    s.Datas.push_back("\t\t\t\t\t" + options);
  }
  return s;
}

// The window counts as disabled only when the panel is shown; EndProgress enables it again in
// either case.
void RecordingHost::StartProgress(int32_t, int32_t max, int32_t, bool show) {
  started = true;
  started_shown = show;
  progress_max = max;
  SetProgressShown(show);
  if (show) window_enabled = false;
}

void RecordingHost::UpdateProgress(std::string_view, int32_t value) {
  // The lists are filled without a lock, so host calls must come one at a time. The recorded ids
  // let a test check which thread made them.
  threads.push_back(std::this_thread::get_id());
  updates.push_back(value);
  if (value == abort_at_update) AbortRequested = -1;
}

void RecordingHost::SetProgressLabel(std::string_view text) {
  threads.push_back(std::this_thread::get_id());
  labels.emplace_back(text);
  // Without the check for empty text, the default setting would match an empty label and cancel
  // the render.
  if (!abort_at_label.empty() && text == abort_at_label) AbortRequested = -1;
}

void RecordingHost::EndProgress() {
  ended = true;
  SetProgressShown(false);
  window_enabled = true;
}

void RecordingHost::LetEventsThrough() {
  threads.push_back(std::this_thread::get_id());
  // Counted before the comparisons, so the first pass is number 1 and a setting of 0 never
  // matches.
  ++events;
  if (events == abort_at) AbortRequested = -1;
  if (events == throw_at) throw std::runtime_error("the editor went away");
  // Using "at least" still catches a progress value that was skipped: with a setting of 2 and
  // updates 1 and 3, the pass after 3 throws. The list is checked first because back() needs an
  // element.
  if (throw_after_update > 0 && !updates.empty() && updates.back() >= throw_after_update)
    throw std::runtime_error("the editor went away");
}

void RecordingHost::SetSampleMissingMark(int32_t index, int16_t mark) {
  threads.push_back(std::this_thread::get_id());
  marks.emplace_back(index, mark);
}

bool RecordingHost::ConfirmProjectTools(const std::vector<RenderToolPath>& tools) {
  // Keeps only the latest question, since a second call replaces the list.
  asked = tools;
  return allow_tools;
}

}  // namespace nesk::test
