#include "render/Join.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "render/NoteRender.h"
#include "services/FileMessages.h"
#include "services/Messages.h"

namespace nesk {
namespace {

// The bytes the join copies at a time.
constexpr size_t kJoinPiece = 1 << 18;

uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// What a header part says of the samples.
struct HeaderFormat {
  uint32_t data_bytes = 0;
  uint32_t rate = 0;
  uint32_t frame_bytes = 0;
};

// Checks a header part: "RIFF" size "WAVE", then chunks of which "fmt " comes
// before the last, and the last is the data chunk's 8-byte head ending exactly
// at the end of the part. Gives the data size and format the header declares.
bool ReadHeader(const std::string& whd, HeaderFormat& format, std::string& why) {
  uint32_t& data_bytes = format.data_bytes;
  if (whd.size() < 12 || whd.compare(0, 4, "RIFF") != 0 || whd.compare(8, 4, "WAVE") != 0) {
    why = GetMessageText("RIFF WAVE形式のヘッダではありません。");
    return false;
  }
  bool fmt = false;
  size_t at = 12;
  while (at + 8 <= whd.size()) {
    const std::string id = whd.substr(at, 4);
    const uint32_t size = U32(whd, at + 4);
    if (id == "data") {
      if (at + 8 != whd.size()) {
        why = GetMessageText("ヘッダがdataチャンクの後にも続いています。");
        return false;
      }
      if (!fmt) {
        why = GetMessageText("ヘッダにfmtチャンクがありません。");
        return false;
      }
      data_bytes = size;
      if (U32(whd, 4) != whd.size() - 8 + static_cast<uint64_t>(size)) {
        why = GetMessageText("RIFFのサイズがデータのサイズと合いません。");
        return false;
      }
      return true;
    }
    if (id == "fmt ") {
      if (size < 16 || at + 24 > whd.size()) {
        why = GetMessageText("fmtチャンクが短すぎます。");
        return false;
      }
      fmt = true;
      format.rate = U32(whd, at + 12);
      format.frame_bytes = U32(whd, at + 20) & 0xFFFFu;
    }
    const uint64_t next = at + 8 + static_cast<uint64_t>(size) + (size & 1u);
    if (next > whd.size()) break;
    at = static_cast<size_t>(next);
  }
  why = GetMessageText("ヘッダにdataチャンクがありません。");
  return false;
}

// The duration a length item gives, in ms: "<ticks>@<tempo><adjust>" is
// ticks * 125 / tempo + adjust; any other text is a plain number of ms.
double LengthItemMs(std::string_view item) {
  const size_t at = item.find('@');
  if (at == std::string_view::npos) return Val(item);
  const std::string_view rest = item.substr(at + 1);
  const size_t tempo_length = DecimalLength(rest, 0);
  const double tempo = Val(rest.substr(0, tempo_length));
  if (!(tempo > 0)) return 0;
  return Val(item.substr(0, at)) * 125.0 / tempo + Val(rest.substr(tempo_length));
}

int64_t SamplesOf(double ms) {
  constexpr double kSamplesPerMs = 44.1;
  const double n = std::nearbyint(ms * kSamplesPerMs);
  return std::isfinite(n) ? static_cast<int64_t>(std::clamp(n, -1e15, 1e15)) : 0;
}

std::string Seconds(double samples) { return FormatNumber(samples / 44100.0, "0.000"); }

}  // namespace

void JoinedLength::Add(const NoteRenderParams& p) {
  // The texts every route hands the tool: the length item, then the envelope,
  // whose eighth item is the overlap (a rest overlaps nothing).
  const std::vector<std::string> args = JoinArgsLibrary(p, {}, {}, {});
  AddCall(args[3], Val(args[11]));
}

void JoinedLength::AddCall(std::string_view length_item, double overlap_ms) {
  const int64_t length = std::max<int64_t>(0, SamplesOf(LengthItemMs(length_item)));
  const int64_t start = samples_ - std::min(SamplesOf(overlap_ms), samples_);
  samples_ = std::max(samples_, start + length);
  ++calls_;
}

bool JoinedLength::Fits(uint64_t frames, uint32_t rate) const {
  if (rate == 0) return false;
  // In samples at 44.1 kHz, so that a tool writing another rate is measured alike.
  const double at_44k = static_cast<double>(frames) * 44100.0 / rate;
  return std::fabs(at_44k - static_cast<double>(samples_)) <= static_cast<double>(calls_) + (rate == 44100 ? 0 : 1);
}

std::string JoinedLength::MismatchText(uint64_t frames, uint32_t rate) const {
  const double at_44k = rate > 0 ? static_cast<double>(frames) * 44100.0 / rate : 0;
  return GetMessageText("合成した波形の長さ {1} 秒が曲の長さ {2} 秒と合いません。", Seconds(at_44k),
                        Seconds(static_cast<double>(samples_)));
}

uint64_t JoinedLength::WaveBytes() const { return 44 + 2 * static_cast<uint64_t>(samples_); }

namespace {

// Writes `bytes` zeros to fd (a file system that cannot reserve room);
// 0, or the errno of the write refused.
int WriteZeros(int fd, uint64_t bytes) {
  const std::vector<char> zeros(std::min<uint64_t>(bytes, kJoinPiece), 0);
  for (uint64_t done = 0; done < bytes;) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(bytes - done, zeros.size()));
    if (!WriteAll(fd, std::string_view(zeros.data(), piece))) return errno;
    done += piece;
  }
  return 0;
}

}  // namespace

std::string RefusedWrite(const std::string& folder, uint64_t bytes, uint64_t end) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      std::max(bytes, end) > limit.rlim_cur)
    return std::strerror(EFBIG);
  const std::string native = NativePath(folder.empty() ? std::string(".") : folder);
  int fd = open(native.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a scratch name, gone at once.
    std::string name = native + "/write-probe.tmpXXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) return std::strerror(errno);
  int refused = 0;
  if (bytes > 0 && fallocate(fd, 0, 0, static_cast<off_t>(bytes)) != 0) {
    refused = errno;
    if (refused == EOPNOTSUPP || refused == ENOSYS) refused = WriteZeros(fd, bytes);
  }
  close(fd);
  return refused ? std::strerror(refused) : std::string();
}

std::string FolderOfFile(const std::string& path) {
  const std::string folder = FolderPart(path);
  if (!folder.empty()) return folder;
  return path.find_first_of("\\/") == 0 ? path.substr(0, 1) : std::string(".");
}

uint64_t WaveBytesOf(double ms) {
  const double samples = std::ceil(ms * 44.1);
  return 44 + 2 * static_cast<uint64_t>(std::isfinite(samples) ? std::clamp(samples, 0.0, 1e12) : 0.0);
}

std::string WriteRefusedText(const std::string& folder, const std::string& reason) {
  return GetMessageText("フォルダ {1} に書き込めません。\\n{2}", NativePath(folder), reason);
}

void LetWritesPastTheSizeLimitFail() { signal(SIGXFSZ, SIG_IGN); }

std::string HeaderPartOf(const std::string& output) { return output + ".whd"; }
std::string DataPartOf(const std::string& output) { return output + ".dat"; }

void DeleteWaveParts(const std::string& output) {
  DeleteFile(HeaderPartOf(output));
  DeleteFile(DataPartOf(output));
}

namespace {

bool JoinParts(const std::string& output, std::string* error, const JoinedLength* length) {
  const std::string whd_path = HeaderPartOf(output);
  const std::string dat_path = DataPartOf(output);
  if (!FileExists(whd_path)) return Fail(error, GetMessageText("波形の結合ツールがヘッダ {1} を作成しませんでした。", whd_path));
  if (!FileExists(dat_path)) return Fail(error, GetMessageText("波形の結合ツールがデータ {1} を作成しませんでした。", dat_path));
  std::string whd;
  if (!ReadWholeFile(whd_path, whd)) return Fail(error, CannotReadText(whd_path));
  HeaderFormat format;
  std::string why;
  if (!ReadHeader(whd, format, why)) return Fail(error, whd_path + ": " + why);
  const uint32_t data_bytes = format.data_bytes;
  const int64_t dat_size = FileSize(dat_path);
  if (dat_size < 0) return Fail(error, CannotReadText(dat_path));
  if (static_cast<uint64_t>(dat_size) < data_bytes)
    return Fail(error, GetMessageText("{1}のサンプル数がヘッダの示す数より少なくなっています。", dat_path));
  // A wave tool that failed on a note part-way leaves a whole header over a
  // song that is too short: the old output stays.
  const uint64_t frames = format.frame_bytes > 0 ? data_bytes / format.frame_bytes : 0;
  if (length && !length->Fits(frames, format.rate))
    return Fail(error, length->MismatchText(frames, format.rate));

  // The samples are copied piece by piece behind the header: however long
  // the song, the join holds one piece in memory.
  const int dat = open(NativePath(dat_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (dat < 0) return Fail(error, CannotReadText(dat_path));
  bool read_failed = false;
  auto fill = [&](int out) {
    if (!WriteAll(out, whd)) return false;
    std::vector<char> piece(kJoinPiece);
    uint64_t left = data_bytes;
    while (left > 0) {
      const ssize_t n = read(dat, piece.data(), static_cast<size_t>(std::min<uint64_t>(left, piece.size())));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        read_failed = true;
        if (n == 0) errno = EIO;  // the data part got shorter meanwhile
        return false;
      }
      if (!WriteAll(out, std::string_view(piece.data(), static_cast<size_t>(n)))) return false;
      left -= static_cast<uint64_t>(n);
    }
    return true;
  };
  std::string write_error;
  const bool written = WriteFileAtomicWith(output, fill, &write_error);
  close(dat);
  if (!written)
    return Fail(error, read_failed ? CannotReadText(dat_path) : WriteRefusedText(FolderOfFile(output), write_error));
  return true;
}

}  // namespace

bool JoinWaveParts(const std::string& output, std::string* error, const JoinedLength* length) {
  // The parts are scratch of this one render: whatever the outcome, they go.
  const bool joined = JoinParts(output, error, length);
  // A song the system does not let be written there whole is told by the
  // folder and the system's reason alone, however the parts came to be
  // broken: they are the render's, not the output the user still has.
  if (!joined && length && error) {
    const std::string folder = FolderOfFile(output);
    const std::string refused = RefusedWrite(folder, length->WaveBytes());
    if (!refused.empty()) *error = WriteRefusedText(folder, refused);
  }
  DeleteWaveParts(output);
  return joined;
}

}  // namespace nesk
