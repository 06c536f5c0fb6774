// The last step of a render: the wave tool leaves the finished WAV as two
// parts beside the output, "<output>.whd" (the header) and "<output>.dat"
// (the samples); joining them gives the output file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nesk {

struct NoteRenderParams;

// The length of a song as the wave tool's calls make it, in samples at
// 44.1 kHz: each call appends its length item's duration, overlapping what
// came before by its overlap (never by more than there is), and a call whose
// note ends inside what came before adds nothing. Each call's length and
// overlap are rounded to whole samples, so a tool may round each call one
// sample apart from the next tool: the length allowed is the one counted here
// give or take one sample per call.
class JoinedLength {
 public:
  // One call: a rest, or a sung note, with the length item and envelope
  // that the wave tool is given for it.
  void Add(const NoteRenderParams& p);
  // One call by its texts: the length item ("ticks@tempo+adjust", or ms)
  // and the overlap in ms.
  void AddCall(std::string_view length_item, double overlap_ms);
  int64_t Samples() const { return samples_; }
  int64_t Calls() const { return calls_; }
  // Whether a wave of `frames` samples at `rate` per second is the song's
  // length, within the rounding allowed.
  bool Fits(uint64_t frames, uint32_t rate) const;
  // The message for a wave at `path` of the wrong length, with the system's
  // reason where the song cannot be written there whole (the process's
  // file-size limit, or the space left on the disk).
  std::string MismatchText(const std::string& path, uint64_t frames, uint32_t rate) const;

 private:
  int64_t samples_ = 0;
  int64_t calls_ = 0;
};

// The system's reason why a WAV of `bytes` cannot be written at path: the
// file-size limit of this process is below it ("File too large"), or the
// disk holding its folder has less room than the wave and the wave tool's
// parts need together ("No space left on device"); "" when neither holds.
std::string WriteRoomProblem(const std::string& path, uint64_t bytes);

// Makes a write past the process's file-size limit fail with EFBIG, as one on
// a full disk fails, instead of ending the process with SIGXFSZ: the library
// route writes the song in the editor's own process. Called at start-up.
void LetWritesPastTheSizeLimitFail();

// The two part paths of an output.
std::string HeaderPartOf(const std::string& output);
std::string DataPartOf(const std::string& output);

// Joins the parts into output. The header is checked (a RIFF WAVE header
// whose last chunk is the data chunk, sizes agreeing with the data part; data
// bytes past what the header counts are the remains of an append that never
// finished and are left out) and the output is written atomically, so an old
// output stays whole until the new one replaces it. Both parts are deleted
// whatever the outcome. True when the output was written; otherwise error
// says why, in the user's language. With `length`, a header whose data is not
// the song's length (a wave tool that failed part-way) is not joined either.
bool JoinWaveParts(const std::string& output, std::string* error = nullptr, const JoinedLength* length = nullptr);

// Deletes both parts (those left by an earlier render that did not finish).
void DeleteWaveParts(const std::string& output);

}  // namespace nesk
