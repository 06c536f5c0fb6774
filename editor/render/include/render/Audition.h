// Listening while composing: the selection is rendered into the audition
// file "temp.wav" of the per-instance folder by the generate command's render
// routes, opened as the MCI device "temp" and played, while a 32 ms timer
// follows the play position with the roll's play line. The play menu also
// pauses, stops, plays again and saves what was just heard; the project menu
// plays the generated output file; single keys sound their tone samples.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "render/AuditionHost.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// The interval of the play-position timer tmrPlaying, in ms. The timer runs
// from start-up to shut-down.
constexpr int32_t kPlayTimerIntervalMs = 32;

// The menu items of the audition and of the output file, with their captions.
struct AuditionMenuItem {
  std::string_view Name;
  std::string_view Caption;
};
inline constexpr AuditionMenuItem kAuditionMenuItems[] = {
    {"mnPlayTemp", "選択部分を再生(&O)"},   {"mnPlayAgain", "もう一度再生(&R)"},
    {"mnPauseTemp", "一時停止(&P)"},        {"mnStopTemp", "停止(&O)"},
    {"mnTempSaveAt", "今聞いたのを保存(S)..."}, {"mnMCIPlay", "聞く(&P)"},
    {"mnMCIPause", "一時停止(&A)"},         {"mnMCIStop", "停止(&S)"},
    {"mnPitchEdit", "ピッチエディタ(&P)..."},
};
inline constexpr std::string_view kPlayMenuCaption = "再生(&L)";
inline constexpr std::string_view kOutputPlayMenuCaption = "生成ファイルを再生(&P)...";

// The audition file, TempDir & "\temp.wav", and the batch (and base path of
// the direct route) it is rendered by, TempDir & "\temp.bat".
std::string AuditionFile();
std::string AuditionBatch();

// Renders notes first to last into the audition file: by the direct route
// when the setting NonBatchMode or UseDLL is on, else by the render batch.
// An audition file or batch left from before is deleted first, so only this
// render can make them. True when the audition file exists afterwards;
// otherwise a warning has been shown. An unexpected error is shown in the
// error box (passed on with DebugMode on) and gives false.
bool RenderSelection(AuditionHost& host, int32_t first, int32_t last);

// Resumes a paused audition; does nothing while one plays; otherwise closes
// a finished one, renders notes first to last and plays them from the start,
// the play line counting from first.
void PlaySelection(AuditionHost& host, int32_t first, int32_t last);

// The Click handlers of the play menu.
// Plays the selection (warns when there is none).
void mnPlayTempClick(AuditionHost& host);
// Plays the audition file again from its start without rendering.
void mnPlayAgainClick(AuditionHost& host);
void mnPauseTempClick(AuditionHost& host);
// Stops and closes the audition.
void mnStopTempClick(AuditionHost& host);
// Copies the audition file to a file the user chooses.
void mnTempSaveAtClick(AuditionHost& host);

// The generated output file of the saved project: OutFile as it stands when
// it is absolute (it holds ":\", or begins with "\\" or "/"), else taken in
// the project file's folder.
std::string GeneratedOutputPath(const ProjectState& project);
// The Click handlers of the project menu's output-file submenu.
void mnMCIPlayClick(AuditionHost& host);
void mnMCIPauseClick(AuditionHost& host);
void mnMCIStopClick(AuditionHost& host);

// One tick of tmrPlaying: follows the audition's position, or hides the play
// line when it is not playing (and, when it has played to its end, redraws
// the notes once and closes it). Never throws.
void tmrPlayingTimer(AuditionHost& host);

// Where the play line stands: the note whose time span (counted from the
// start of startNote, LengthToMs of its length at the tempo, each at the tempo
// in force there) holds posMs, its start and its length in ms counted from
// the start of startNote. Note -1 when posMs is 0 or lies outside the notes
// from startNote on.
struct PlayLineSpot {
  int32_t Note = -1;
  double StartMs = 0;
  double LengthMs = 0;
};
PlayLineSpot LocatePlayLine(const NoteSequence& song, float projectTempo, int32_t startNote,
                            int32_t posMs);

// Plays the tone sample of a key (note number 0 = C1): VoiceDir &
// "\system\tones\" & its note name (spelled by SharpFlat) & ".wav", cutting
// off the one before. Nothing happens when the file does not exist.
void SpeakScale(const std::string& voiceDir, int32_t note);

// The shut-down's part: closes the audition device and deletes the audition
// file.
void CloseAuditionFile();

}  // namespace nesk
