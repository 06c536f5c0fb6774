// The wave-joining tool's core, shared by the program `tapejoin` and the
// library `tapejoin2.so`. One call appends one note (or rest) to an output
// kept as two parts beside the output path: "<output>.whd", a 44-byte WAV
// header, and "<output>.dat", the raw 16-bit mono 44100 Hz samples. After
// every call the two parts concatenated are a valid WAV file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk::tapejoin {

constexpr int kRate = 44100;
constexpr size_t kHeaderSize = 44;
constexpr size_t kArgCount = 15;  // output, input, stp, length, 11 envelope items

// What the program prints when it is given fewer than four items.
inline constexpr char kUsage[] =
    "usage: tapejoin <output> <input> <stp> <length> [p1 p2 p3 v1 v2 v3 v4 [ovl p4 p5 v5]]\n"
    "  Appends <input>, from <stp> ms on, for <length> (ticks@tempo+adjust, or ms),\n"
    "  shaped by the envelope and overlapping the previous material by ovl ms,\n"
    "  to <output>.whd and <output>.dat.\n";

// The length item, in either of its forms: "<ticks>@<tempo><adjust>" (480 ticks
// per quarter note, e.g. 480@120.00+25.0 = 480 * 125 / 120 + 25 ms) or a plain
// number of milliseconds (525.000). False for a text of neither form or a
// tempo that is not above 0.
bool ParseLengthSpec(std::string_view text, double& ms);

// The envelope: spans p1..p5 in ms, levels v1..v5 in percent, and the overlap
// with the previous material in ms. Items that are absent or empty read as 0;
// the point (p5, v5) takes part only when the v5 item is given.
struct Envelope {
  double p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0;
  double v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0;
  double overlap = 0;
  bool has_v5 = false;
};
// items: the envelope texts in the order p1 p2 p3 v1 v2 v3 v4 ovl p4 p5 v5
// (fewer allowed).
Envelope ParseEnvelope(const std::vector<std::string>& items);

// The gain (1 = 100 %) at time t ms of a piece that lasts length ms. The
// envelope is piecewise linear through (p1, v1), (p1 + p2, v2),
// (p1 + p2 + p5, v5), (length - p4 - p3, v3) and (length - p4, v4), flat before
// the first point and after the last; points that would run backwards are
// moved forward to their predecessor, and all stay within the piece.
double EnvelopeGain(const Envelope& env, double t, double length);

// One parsed call.
struct JoinRequest {
  std::string output;  // the output path (native or with backslashes)
  std::string input;   // the note's wave file; a missing one joins silence
  double stp = 0;      // ms of the input skipped before the used part
  double length = 0;   // ms appended (before the overlap is taken off)
  Envelope env;
};

// texts: the fifteen texts in UTF-8 (fewer allowed: absent envelope items are
// empty). At least the output, input, stp and length items are needed.
bool ParseJoinArgs(const std::vector<std::string>& texts, JoinRequest& request,
                   std::string& error);

// Appends the note to the output's two parts, creating them when absent.
// On failure the parts are left as they were (same header, same data).
// warning receives a note about an input that exists but cannot be read.
bool Join(const JoinRequest& request, std::string& error, std::string* warning = nullptr);

// Parses and joins: 0 on success, -1 on failure (the message goes to stderr,
// prefixed "tapejoin: ").
int RunJoin(const std::vector<std::string>& texts);

// The 44-byte header of a 16-bit mono 44100 Hz WAV holding data_bytes of samples.
std::string MakeHeader(uint32_t data_bytes);

// The input wave as mono samples at 44100 Hz (full scale = 1), starting stp ms
// into the file: at most count samples, fewer when the file ends sooner (the
// rest is silence, as is anything before the file's start). Reads only the
// part it needs, bounded by the file's real size. PCM of 8, 16, 24 or 32 bits
// and 32- or 64-bit float, any channel count (mixed down) and any rate
// (linearly interpolated). False when the file is missing or not a readable
// WAV; samples is then empty.
bool ReadInputWave(const std::string& path, double stp, size_t count, std::vector<float>& samples,
                   std::string* why = nullptr);

}  // namespace nesk::tapejoin
