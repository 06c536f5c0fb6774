// voxmake: writes the default voice bank into the current folder: one sample
// per basic kana ("あ.wav", "か.wav", ...; 44100 Hz, 16-bit, mono), spoken by
// espeak-ng's Japanese voice at a steady pitch, and an oto.ini (CP932, CR LF)
// whose timing values are measured from each sample. oto.ini is written last,
// so a run that fails part-way never leaves entries for missing samples. A
// sample written again loses the frequency tables renders made from the old
// one beside it.
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "resampler/frequency_table.h"

extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

const char* const kKana[] = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た",
    "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み",
    "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん",
};

// espeak-ng settings: Japanese voice, slow speech so the vowel is long, no
// pitch movement (prosody range 0) at a fixed base pitch.
const char* const kVoice = "ja";
const char* const kPitch = "90";
const char* const kSpeed = "80";

// Runs espeak-ng with an argument vector and collects the WAV it writes to
// its standard output.
bool Speak(const std::string& espeak, const std::string& text, std::string& wav, std::string& why) {
  const std::string ssml = "<speak><prosody range=\"0\">" + text + "</prosody></speak>";
  std::vector<std::string> args = {espeak, "-v", kVoice, "-p", kPitch, "-s", kSpeed,
                                   "-z",   "-m", "--stdout", ssml};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) {
    why = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid;
  int rc = posix_spawn(&pid, espeak.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    why = std::string("cannot start espeak-ng: ") + std::strerror(rc);
    return false;
  }
  wav.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    wav.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  nesk::ProcessEnd end;
  if (nesk::WaitForChild(pid, nesk::ChildWait::Block, nesk::ChildEnded::Collect, &end) != nesk::ChildState::Ended ||
      !end.Known || end.Signalled || end.Code != 0) {
    why = "espeak-ng failed (is its Japanese voice \"ja\" installed?)";
    return false;
  }
  return true;
}

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

// The 16-bit PCM samples of espeak-ng's WAV (first channel), as floats. Its
// streamed header carries placeholder sizes, so the data runs to the end of
// what was received.
bool DecodeWav(const std::string& wav, std::vector<double>& x, int& rate, std::string& why) {
  why = "espeak-ng gave no usable sound";
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return false;
  int channels = 0, bits = 0, tag = 0;
  rate = 0;
  for (size_t off = 12; off + 8 <= wav.size();) {
    uint64_t size = Le32(wav, off + 4);
    size_t body = off + 8;
    if (wav.compare(off, 4, "fmt ") == 0 && body + 16 <= wav.size()) {
      tag = Le16(wav, body);
      channels = Le16(wav, body + 2);
      rate = static_cast<int>(Le32(wav, body + 4));
      bits = Le16(wav, body + 14);
    } else if (wav.compare(off, 4, "data") == 0) {
      if (tag != 1 || bits != 16 || channels < 1 || rate < 8000) return false;
      size_t avail = wav.size() - body;
      size_t n = static_cast<size_t>(std::min<uint64_t>(size, avail)) / (2 * channels);
      x.resize(n);
      for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<int16_t>(Le16(wav, body + i * 2 * channels)) / 32768.0;
      return n > 0;
    }
    off = body + size + (size & 1);
  }
  return false;
}

// Band-limited resampling with a Blackman-windowed sinc.
std::vector<double> Resample(const std::vector<double>& x, int from, int to) {
  if (from == to) return x;
  const double ratio = static_cast<double>(from) / to;
  const double cutoff = std::min(1.0, 1.0 / ratio);
  const int half = 24;
  const size_t n_out = static_cast<size_t>(std::floor(x.size() / ratio));
  std::vector<double> y(n_out);
  for (size_t n = 0; n < n_out; ++n) {
    const double t = n * ratio;
    const int64_t c = static_cast<int64_t>(std::floor(t));
    double sum = 0;
    for (int64_t k = c - half + 1; k <= c + half; ++k) {
      if (k < 0 || k >= static_cast<int64_t>(x.size())) continue;
      const double d = t - k;
      const double w = 0.42 + 0.5 * std::cos(kPi * d / half) + 0.08 * std::cos(2 * kPi * d / half);
      const double a = kPi * d * cutoff;
      const double sinc = d == 0 ? 1.0 : std::sin(a) / a;
      sum += x[static_cast<size_t>(k)] * cutoff * sinc * w;
    }
    y[n] = sum;
  }
  return y;
}

// Root-mean-square level per 10 ms frame.
constexpr size_t kHop = kRate / 100;
std::vector<double> FrameLevels(const std::vector<double>& x) {
  std::vector<double> rms(x.size() / kHop);
  for (size_t f = 0; f < rms.size(); ++f) {
    double s = 0;
    for (size_t i = f * kHop; i < (f + 1) * kHop; ++i) s += x[i] * x[i];
    rms[f] = std::sqrt(s / kHop);
  }
  return rms;
}

struct Timing {
  double offset, consonant, blank, preutterance, overlap;  // ms, as oto.ini holds them
};

double FrameMs(size_t f) { return f * 1000.0 * kHop / kRate; }

// Trims the sample to the sound with a short lead-in and tail, and measures
// its timing: the sound's onset, the vowel's onset (where the low band, which
// carries the voiced vowel rather than the consonant's noise, reaches a
// quarter of its peak) and the vowel's steady end (where it last holds half).
Timing Measure(std::vector<double>& x) {
  std::vector<double> rms = FrameLevels(x);
  double peak = 0;
  for (double r : rms) peak = std::max(peak, r);
  size_t on = 0, off = rms.size();
  while (on < rms.size() && rms[on] < 0.02 * peak) ++on;
  while (off > on + 1 && rms[off - 1] < 0.02 * peak) --off;

  // Keep 50 ms of lead-in and 50 ms of tail.
  const size_t lead = std::min<size_t>(on, 5);
  const size_t first = (on - lead) * kHop;
  const size_t last = std::min(x.size(), (off + 5) * kHop);
  x = std::vector<double>(x.begin() + static_cast<long>(first), x.begin() + static_cast<long>(last));
  // Normalise to a peak of about -3 dB.
  double amp = 0;
  for (double v : x) amp = std::max(amp, std::fabs(v));
  if (amp > 0)
    for (double& v : x) v *= 0.7 / amp;

  // Low band: two one-pole low-pass stages at about 800 Hz.
  std::vector<double> low(x.size());
  const double a = std::exp(-2 * kPi * 800.0 / kRate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    s1 = (1 - a) * x[i] + a * s1;
    s2 = (1 - a) * s1 + a * s2;
    low[i] = s2;
  }
  std::vector<double> lrms = FrameLevels(low);
  rms = FrameLevels(x);
  double lpeak = 0;
  for (double r : lrms) lpeak = std::max(lpeak, r);
  size_t vowel = lead;
  while (vowel < lrms.size() && lrms[vowel] < 0.25 * lpeak) ++vowel;
  size_t vowel_end = lrms.size();
  while (vowel_end > vowel + 1 && lrms[vowel_end - 1] < 0.5 * lpeak) --vowel_end;

  const double total = x.size() * 1000.0 / kRate;
  Timing t;
  t.offset = std::max(0.0, FrameMs(lead) - 10);
  t.preutterance = std::max(20.0, FrameMs(vowel) - t.offset);
  t.overlap = std::round(t.preutterance / 3);
  // The fixed part holds the consonant and the vowel's attack.
  t.consonant = t.preutterance + 60;
  // The used part ends a little before the vowel fades; at least 100 ms of
  // vowel stays after the fixed part for stretching.
  double end = std::min(total, FrameMs(vowel_end) - 20);
  end = std::max(end, std::min(total, t.offset + t.consonant + 100));
  t.blank = std::max(0.0, total - end);
  return t;
}

std::string WavFile(const std::vector<double>& x) {
  std::string s;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const uint32_t data = static_cast<uint32_t>(x.size() * 2);
  s += "RIFF";
  put(36 + data, 4);
  s += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  s += "data";
  put(data, 4);
  for (double v : x) {
    long q = std::lround(std::clamp(v * 32768.0, -32768.0, 32767.0));
    put(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(q))), 2);
  }
  return s;
}

std::string Ms(double v) { return nesk::FormatNumber(v, "0"); }

// Removes the frequency tables of the sample `file`, made from the sound it
// held before, so that no render reads them for the new one. They go before
// the sample is replaced: a run stopped between the two leaves an old sample
// whose table is merely made again.
void RemoveTablesOf(const std::string& file) {
  for (const std::string& table : {resampler::frq_file_name(file), resampler::frt_file_name(file)})
    std::remove(table.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: voxmake\n"
                 "  Writes the default voice bank (one sample per kana and oto.ini) into the\n"
                 "  current folder, spoken by espeak-ng.\n");
    return std::strcmp(argv[1], "--help") == 0 ? 0 : 1;
  }
  const std::string espeak = nesk::FindProgram("espeak-ng");
  if (espeak.empty()) {
    std::fprintf(stderr,
                 "voxmake: espeak-ng was not found on PATH; install the package espeak-ng "
                 "(with its Japanese voice). No voice bank was written.\n");
    return 1;
  }

  std::string oto;
  for (const char* kana : kKana) {
    const std::string name = kana;
    // ん has no vowel to lengthen; the others hold their vowel with "ー".
    const std::string text = name == "ん" ? "んんん" : name + "ー";
    std::string wav, why;
    std::vector<double> x;
    int rate = 0;
    if (!Speak(espeak, text, wav, why) || !DecodeWav(wav, x, rate, why)) {
      std::fprintf(stderr, "voxmake: %s: %s\n", kana, why.c_str());
      return 1;
    }
    x = Resample(x, rate, kRate);
    Timing t = Measure(x);
    if (x.size() < kRate / 10) {
      std::fprintf(stderr, "voxmake: %s: espeak-ng gave no usable sound\n", kana);
      return 1;
    }
    const std::string file = name + ".wav";
    RemoveTablesOf(file);
    if (!nesk::WriteFileAtomic(file, WavFile(x), &why)) {
      std::fprintf(stderr, "voxmake: cannot write %s: %s\n", file.c_str(), why.c_str());
      return 1;
    }
    oto += file + "=" + name + "," + Ms(t.offset) + "," + Ms(t.consonant) + "," + Ms(t.blank) + "," +
           Ms(t.preutterance) + "," + Ms(t.overlap) + "\r\n";
  }
  if (!nesk::WriteCp932File("oto.ini", oto)) {
    std::fprintf(stderr, "voxmake: cannot write oto.ini: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("voxmake: wrote %zu samples and oto.ini\n", std::size(kKana));
  return 0;
}
