// The per-note arithmetic both render routes share: each note's length in
// ms, its pre-utterance, overlap and start point fitted against its
// neighbours, the length the resampler must produce, the envelope, pitch
// text, volume, modulation and flags, the sample path and the name of its
// cached render; and the argument lists built from them for the resampler
// (ResampleArgs) and the wave-joining tool (JoinArgs with LengthSpec).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

struct RenderInputs {
  std::string VoiceDir;      // the project's voice folder
  std::string Flags;         // the project flags, appended to every note's
  float Tempo = 120.0f;      // the project tempo
  std::string CacheFolder;   // resolved (CacheFolderOf)
  // The roll's mode-2 check box as it was when the render started: each sung
  // note's mode-2 options are recomputed before use.
  bool AutoPitchMode2 = false;
};

struct ProjectState;
// The inputs of a walk over the given project's song.
RenderInputs RenderInputsOf(const ProjectState& project, std::string cache_folder, bool auto_pitch_mode2);

struct NoteRenderParams {
  int32_t Index = 0;
  bool IsRest = false;
  float Tempo = 120.0f;  // the tempo in effect at the note
  float Ms = 0, NextPre = 0, NextOvl = 0;
  float Vel = 100, Pre = 0, Ovl = 0, Stp = 0, Lenreq = 0;
  double Offset = 0, Consonant = 0, Blank = 0;
  int32_t SoundingLength = 0;
  std::string Volume, Modulation, Envelope, PitchText, Params, Flags;
  std::string ExpressionCode;  // the encoded expression curve ("" without one)
  std::string NoteName;        // as the resampler gets it: accidentals "#" and "b"
  std::string CacheNoteName;   // as NoteNumToName gives it
  std::string Sample;          // path inside the voice folder, no extension
  std::string Extension;       // ".wav" or ".aiff"
  bool SampleFound = true;     // the sample file exists (recorded with CheckVoiceFile)
  // The sample name stays inside the voice folder (relative, no ".." part, no
  // drive); a lyric that names any other path is never handed to a tool.
  bool SampleInsideVoiceFolder = true;
  std::string LengthSpec;      // the wave tool's length item
  std::string BendHead, BendData;  // the library's bend items

  // The voice folder, a backslash, the sample and its extension.
  std::string SamplePath(const std::string& voice_dir) const;
  // "<cache>\<index>_<sample with _ for \ and />_<note name>_<lenreq>.wav"
  std::string CacheWaveName(const std::string& cache_folder) const;
};

// CalcMode2Pitch along a walk over the song: the tempos in force are carried
// from one note to the next, so a walk from the first note to the last reads
// each note's tempo once; a step back starts again from the song's start.
class Mode2Walk {
 public:
  explicit Mode2Walk(float project_tempo);
  void Calc(int32_t i, NoteSequence& song);

 private:
  float project_;
  int32_t at_ = -1;         // the last note whose tempo was read
  float tempos_[3] = {};    // in force at notes at_, at_ - 1 and at_ - 2
};

// Walks a range of notes in order. Construct it for the first note of the
// range; then call Next(i) for each note i of the range, in order. Next
// changes the song as rendering does (the expression option, and with Mode2
// the pitches option, are removed after use; mode-2 options are recomputed
// first when AutoPitchMode2 is set).
class NoteRenderWalker {
 public:
  NoteRenderWalker(NoteSequence& song, RenderInputs inputs, int32_t first);
  NoteRenderParams Next(int32_t i);

 private:
  NoteSequence& song_;
  RenderInputs in_;
  float tempo_;
  float prev_ms_;
  Mode2Walk mode2_;
};

// A length in 1/1920 quarter notes at a tempo, in ms rounded to microseconds.
float NoteMs(int32_t length, float tempo);

// The wave tool's length item: "ticks@tempo±adjust", or with the setting
// OldTime the sounding length in ms ("0.000###"), the same on every route.
std::string MakeLengthSpec(int32_t length, float tempo, float adjust, bool old_time, float old_time_ms);

// The thirteen resampler arguments, the velocity as decimal text on every
// route (as the batch writes it); `library` chooses the library's form of
// length_require ("0.0###") over the program's (decimal text), the same
// number, a multiple of 50.
std::vector<std::string> ResampleArgs(const NoteRenderParams& p, const std::string& input,
                                      const std::string& output, bool library);

// The fifteen wave-tool texts of the library form (items an envelope lacks are
// empty texts).
std::vector<std::string> JoinArgsLibrary(const NoteRenderParams& p, const std::string& output,
                                         const std::string& input, const std::string& voice_dir);
// The program form: the same items, absent where the envelope lacks them
// (a rest: "0 0"). Paths come first, unquoted: the caller builds an argument
// vector, not a command line.
std::vector<std::string> JoinArgsProgram(const NoteRenderParams& p, const std::string& output,
                                         const std::string& input, const std::string& voice_dir);

// Recomputes the mode-2 pitch options of note i from its portamento and
// vibrato settings and those of its neighbours.
void CalcMode2Pitch(int32_t i, NoteSequence& song, float project_tempo);
// The same with the tempos in force at note i (t0), at note i - 1 (t1; t0
// for the first note) and at note i - 2 (t2; t1 for the first two notes), for
// a caller that walks the song and keeps them.
void CalcMode2Pitch(int32_t i, NoteSequence& song, float t0, float t1, float t2);

}  // namespace nesk
