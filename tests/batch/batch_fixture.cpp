/*
 * Builds a throwaway voice bank, work folder and temp folder on disk and points the editor's
 * settings, voice data and environment at them. A song can then be rendered by a written batch or
 * by the direct route; both return the output's bytes, so tests can compare the routes. Calls
 * reads back the log named in the environment. All this state belongs to the whole process, so two
 * worlds must not be alive at once.
 */
#include "batch_fixture.h"

#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "render/BatchFile.h"
#include "render/DirectRender.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "test_wav.h"

namespace nesk::test {
namespace fs = std::filesystem;

namespace {

// Half a second of a tone, 16-bit mono at 44.1 kHz.
void WriteTone(const fs::path& path, double hz) {
  std::vector<int16_t> samples(22050);
  // The peak of 8000 stays well inside 16 bits. At 220 Hz one wave takes about 200 samples.
  for (int k = 0; k < 22050; ++k)
    samples[static_cast<size_t>(k)] = static_cast<int16_t>(8000 * std::sin(k * hz * 2 * M_PI / 44100));
  testing_wav::WritePcmWav(path.string(), samples);
}

}  // namespace

BatchWorld::BatchWorld() {
  std::string pattern = (fs::temp_directory_path() / "nesk-batch-XXXXXX").string();
  // mkdtemp fills in the X letters in place, so it needs a writable buffer.
  root = mkdtemp(pattern.data());
  voice = root / "voice";
  work = root / "work";
  temp = root / "tmp";
  fs::create_directories(voice);
  fs::create_directories(work);
  fs::create_directories(temp);
  WriteTone(voice / "a.wav", 220);
  WriteTone(voice / "ka.wav", 330);
  WriteTone(voice / "sa.wav", 440);
  // At 0 Hz every sample is sin(0) = 0, which makes the rest silent but as long as the notes.
  WriteTone(voice / "R.wav", 0);
  WriteTone(voice / "ta.wav", 262);
  // ta: fractions of a millisecond, which every route rounds alike.
  std::ofstream(voice / "oto.ini", std::ios::binary) << "a.wav=a,10,60,100,40,10\r\n"
                                                      << "ka.wav=ka,20,80,100,60,20\r\n"
                                                      << "sa.wav=sa,20,100,-150,80,30\r\n"
                                                      << "ta.wav=ta,21.5,80.5,-102.5,60,20\r\n";
  ResetEditorSettings();
  SetProgramFolder(NESK_BIN_DIR);
  SetTempDir(temp.string());
  // The loaders need the files written above. oto.ini is complete by now, because its temporary
  // stream closed at the end of that statement.
  LoadOtoIni(voice.string());
  LoadPrefixMap(voice.string());
  log = (root / "calls.log").string();
  setenv("NESK_BATCH_TEST_LOG", log.c_str(), 1);
  setenv("NESK_BATCH_TEST_ENV", "expression,myopt,LD_PRELOAD,resamp,TZ,tz,LC_ALL,LANG,LANGUAGE,LC_NUMERIC,PATH,Path", 1);
}

BatchWorld::~BatchWorld() {
  unsetenv("NESK_BATCH_TEST_LOG");
  unsetenv("NESK_BATCH_TEST_ENV");
  ResetEditorSettings();
  ClearVoiceData();
  // With an error code remove_all reports failure without throwing, which matters in a destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

ProjectState BatchWorld::Project() const {
  ProjectState p;
  p.VoiceDir = voice.string();
  p.Tool1 = std::string(NESK_BATCH_STUBS) + "/tapejoin";
  p.Tool2 = std::string(NESK_BATCH_STUBS) + "/resampler";
  p.Tempo = 120;
  return p;
}

std::vector<std::vector<std::string>> BatchWorld::Calls(const std::string& kind) const {
  std::vector<std::vector<std::string>> calls;
  // With no log yet the stream fails at once and the result is empty, as after ClearCalls.
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '\t')) fields.push_back(f);
    // The kind stays in front as field 0, so a call's arguments start at index 1.
    if (!fields.empty() && fields[0] == kind) calls.push_back(fields);
  }
  return calls;
}

void BatchWorld::ClearCalls() const { fs::remove(log); }

std::string BatchWorld::RunBatchRoute(NoteSequence song, const std::string& name, const ProjectState& project) const {
  FakeHost host;
  const std::string batch = Work(name + ".bat");
  std::string output = Work(name + ".wav");
  // The last note is given inclusively: three notes are 0 to 2.
  WriteBatchFile(host, song, project, name, batch, 0, song.NoteCount() - 1, output);
  if (!RunBatch(host, batch, output)) return "";
  return FileBytes(output);
}

std::string BatchWorld::RunDirectRoute(NoteSequence song, const std::string& name, const ProjectState& project) const {
  FakeHost host;
  std::string output = Work(name + ".wav");
  RenderDirect(host, song, project, Work(name + ".nks"), 0, song.NoteCount() - 1, output);
  return FileBytes(output);
}

NoteSequence MakeSong(const std::vector<std::tuple<std::string, int32_t, std::string>>& notes) {
  NoteSequence song;
  // The four lists run in parallel, so each note must add one entry to each.
  for (const auto& [lyric, length, data] : notes) {
    song.Words.push_back(lyric);
    song.Lengs.push_back(length);
    song.Notes.push_back(36);
    song.Datas.push_back(data);
  }
  return song;
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

}  // namespace nesk::test
