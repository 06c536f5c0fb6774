#include "render/Join.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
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

// Checks a header part: "RIFF" size "WAVE", then chunks of which "fmt " comes
// before the last, and the last is the data chunk's 8-byte head ending exactly
// at the end of the part. Gives the data size the header declares.
bool ReadHeader(const std::string& whd, uint32_t& data_bytes, std::string& why) {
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
      if (size < 16) {
        why = GetMessageText("fmtチャンクが短すぎます。");
        return false;
      }
      fmt = true;
    }
    const uint64_t next = at + 8 + static_cast<uint64_t>(size) + (size & 1u);
    if (next > whd.size()) break;
    at = static_cast<size_t>(next);
  }
  why = GetMessageText("ヘッダにdataチャンクがありません。");
  return false;
}

}  // namespace

std::string HeaderPartOf(const std::string& output) { return output + ".whd"; }
std::string DataPartOf(const std::string& output) { return output + ".dat"; }

void DeleteWaveParts(const std::string& output) {
  DeleteFile(HeaderPartOf(output));
  DeleteFile(DataPartOf(output));
}

namespace {

bool JoinParts(const std::string& output, std::string* error) {
  const std::string whd_path = HeaderPartOf(output);
  const std::string dat_path = DataPartOf(output);
  if (!FileExists(whd_path)) return Fail(error, GetMessageText("波形の結合ツールがヘッダ {1} を作成しませんでした。", whd_path));
  if (!FileExists(dat_path)) return Fail(error, GetMessageText("波形の結合ツールがデータ {1} を作成しませんでした。", dat_path));
  std::string whd;
  if (!ReadWholeFile(whd_path, whd)) return Fail(error, CannotReadText(whd_path));
  uint32_t data_bytes = 0;
  std::string why;
  if (!ReadHeader(whd, data_bytes, why)) return Fail(error, whd_path + ": " + why);
  const int64_t dat_size = FileSize(dat_path);
  if (dat_size < 0) return Fail(error, CannotReadText(dat_path));
  if (static_cast<uint64_t>(dat_size) < data_bytes)
    return Fail(error, GetMessageText("{1}のサンプル数がヘッダの示す数より少なくなっています。", dat_path));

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
    return Fail(error, read_failed ? CannotReadText(dat_path) : CannotWriteText(output, write_error));
  return true;
}

}  // namespace

bool JoinWaveParts(const std::string& output, std::string* error) {
  // The parts are scratch of this one render: whatever the outcome, they go.
  const bool joined = JoinParts(output, error);
  DeleteWaveParts(output);
  return joined;
}

}  // namespace nesk
