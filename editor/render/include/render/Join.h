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
  // The message for a wave of the wrong length. It names no file: the wave
  // measured is the render's own, never the output a user may still have
  // under that name.
  std::string MismatchText(uint64_t frames, uint32_t rate) const;
  // The bytes of the song as one 16-bit mono WAV file.
  uint64_t WaveBytes() const;

 private:
  int64_t samples_ = 0;
  int64_t calls_ = 0;
};

// Whether the system lets `bytes` more be written in `folder`, the last of
// them `end` bytes into their file (0: the file holds just these): the
// process's file-size limit is asked, then a file of that size is made
// there (an unnamed one, gone at once). "" when both allow it, else the
// system's reason ("No space left on device", "Disk quota exceeded", "File
// too large", "Read-only file system", ...). A render that lost a write asks
// this of the folder it wrote in, to tell a note without its own fault from
// a disk that refuses it.
std::string RefusedWrite(const std::string& folder, uint64_t bytes, uint64_t end = 0);

// The folder a render's file is written in, as the user knows it: the
// path's folder ("/" for a file at the root, "." for a bare name).
std::string FolderOfFile(const std::string& path);

// The bytes of a 16-bit mono WAV at 44.1 kHz holding `ms` of sound.
uint64_t WaveBytesOf(double ms);

// The message for a folder the system refuses a render's writes in, with
// the system's reason.
std::string WriteRefusedText(const std::string& folder, const std::string& reason);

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
