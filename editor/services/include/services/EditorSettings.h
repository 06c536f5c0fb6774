// The editor's program settings: one process-wide value per key of
// setting.ini (in the program folder), plus the registered voice banks
// (OtoList) and the recently used projects (History). Loaded once at start-up,
// changed in memory while the editor runs, written back whole at shut-down
// (see SettingsStore.h).
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace nesk {

struct EditorSettingsData {
  // Voice banks registered outside the voice root: "name<TAB>folder"; an empty
  // entry counts as absent.
  std::vector<std::string> OtoList;

  bool CacheEnable = false;
  bool CacheDeleteOnUnload = false;
  bool CacheDeleteBySize = false;
  int32_t CacheDeleteSize = 0;  // megabytes
  bool CacheDeleteByDate = false;
  int32_t CacheDeleteInterval = 0;  // days
  std::string Tool1Path;  // the wave tool a new project starts with
  std::string Tool2Path;  // the resampler a new project starts with

  // Recent project files, newest first. History[0] is the entry the file
  // numbers 1 ("History1").
  std::vector<std::string> History;

  bool DebugMode = false;
  bool PropExpandDetail = false;

  // Colours: red + 256 * green + 65536 * blue (the value a file holds is kept
  // as its 32-bit pattern).
  uint32_t COLOR_PIANO1 = 0xFFFFFF;
  uint32_t COLOR_PIANO2 = 0x404040;
  uint32_t COLOR_ROLL1 = 0xFFFFFF;
  uint32_t COLOR_ROLL2 = 0xE0E0E0;
  uint32_t COLOR_SEPA1 = 0xFF40FF;
  uint32_t COLOR_SEPA2 = 0xFF8080;
  uint32_t COLOR_BACK = 0xFFFFFF;
  uint32_t COLOR_FORE = 0x0;
  uint32_t COLOR_SHADOW = 0x808080;
  uint32_t COLOR_NOTE_NOR = 0xFFC000;
  uint32_t COLOR_NOTE_TOP = 0xFF80FF;
  uint32_t COLOR_NOTE_SEL = 0xFF40FF;
  uint32_t COLOR_NOTE_TNOR = 0x0;
  uint32_t COLOR_NOTE_TTOP = 0x800000;
  uint32_t COLOR_NOTE_TSEL = 0x800000;
  uint32_t COLOR_NOTE_RNOR = 0xFFFFFF;
  uint32_t COLOR_NOTE_RTOP = 0xC0C0C0;
  uint32_t COLOR_NOTE_RSEL = 0x808080;
  uint32_t COLOR_PTCH_SEL = 0xFF;
  uint32_t COLOR_PTCH_NOR = 0xFF0000;
  uint32_t COLOR_TEMPO_NOR = 0xFF;
  uint32_t COLOR_TEMPO_ALL = 0xFF0000;

  std::string TransformTitle;
  std::string FormIcon;
  bool CheckVoiceFile = false;
  bool NonBatchMode = false;
  bool UseDLL = false;
  bool CompPitchDatas = true;
  bool EncPitchDatas = true;
  bool OldTime = false;
  bool NoCopyVoiceParam = true;
  bool ExcludeVowelOnSetParam = false;
  // The "MainWindow" key is the main window's own geometry, read and written
  // through SettingsWindow (SettingsStore.h), not a member here.
  std::string VoiceRoot;
  std::string DefaultVoice;
  bool MultiMove = true;
  bool OnlyConcat = false;
  std::string MidiInDevName;
  std::string MidiOutDevName;
  bool MidiSendNote = false;
  int16_t MidiProgramChange = 0;  // 1-128, 0 = none
  bool Mode2 = false;
  std::string Mode2PBS = "-40";
  std::string Mode2PBW = "80";
  std::string Mode2VBR;
  int32_t Mode2VBRExclude = 0;
  std::string DefaultEnv;
  int16_t DefaultVolume = 100;
  int16_t DefaultModulation = 0;
  std::string DefaultFlags;
  bool SyncScroll = false;
  int16_t MTCFrameRate = 30;
  bool NoOtoReport = false;
  bool NoCheckSetLyrics = false;
  std::string SharpFlat = "#";  // "#", "♯", "b" or "♭"

  bool operator==(const EditorSettingsData&) const = default;
};

// The one process-wide settings object.
EditorSettingsData& EditorSettings();
// Puts every setting back to its built-in default: the member initialisers
// above (colours included), lists emptied, tool paths empty until
// LoadSettings fills them.
void ResetEditorSettings();

// Runs body; an error's description goes to show (which puts it in a box),
// or, with DebugMode on, on to the caller.
template <typename Body, typename Show>
void ShowingErrors(Body body, Show show) {
  try {
    body();
  } catch (const std::exception& e) {
    if (EditorSettings().DebugMode) throw;
    show(e.what());
  }
}

}  // namespace nesk
