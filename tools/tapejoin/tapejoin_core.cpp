#include "tapejoin/tapejoin.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace nesk::tapejoin {
namespace {

constexpr double kSamplesPerMs = kRate / 1000.0;
// The RIFF size field (36 + data bytes) must fit 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void PutLe16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint16_t GetLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly n bytes at offset; false on a short read or an error.
bool ReadAt(int fd, void* buf, size_t n, uint64_t offset) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

bool WriteAt(int fd, const void* buf, size_t n, uint64_t offset) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

// The envelope as a piecewise-linear curve over one piece.
class EnvelopeCurve {
 public:
  EnvelopeCurve(const Envelope& e, double length) {
    length = std::max(0.0, length);
    Add(e.p1, e.v1);
    Add(e.p1 + e.p2, e.v2);
    if (e.has_v5) Add(e.p1 + e.p2 + e.p5, e.v5);
    Add(length - e.p4 - e.p3, e.v3);
    Add(length - e.p4, e.v4);
    for (size_t i = 0; i < n_; ++i) {
      t_[i] = std::clamp(t_[i], 0.0, length);
      if (i > 0) t_[i] = std::max(t_[i], t_[i - 1]);
    }
  }

  double Gain(double t) const {
    if (t < t_[0]) return g_[0];
    for (size_t i = 1; i < n_; ++i) {
      if (t < t_[i]) {
        double span = t_[i] - t_[i - 1];
        double f = span > 0 ? (t - t_[i - 1]) / span : 1.0;
        return g_[i - 1] + (g_[i] - g_[i - 1]) * f;
      }
    }
    return g_[n_ - 1];
  }

 private:
  void Add(double t, double level) {
    t_[n_] = std::isfinite(t) ? t : 0.0;
    g_[n_] = std::isfinite(level) ? level / 100.0 : 0.0;
    ++n_;
  }
  std::array<double, 5> t_{};
  std::array<double, 5> g_{};
  size_t n_ = 0;
};

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The header part for one call. It is a working file: the next call and the
// final join check it against the data part, so it is read once and, when the
// samples are appended, rewritten in place (one write, no temporary copy).
class HeaderPart {
 public:
  explicit HeaderPart(std::string path) : path_(std::move(path)) {
    // A link is never followed: it is replaced by a file of our own.
    fd_ = open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0) return;
    size_ = static_cast<uint64_t>(st.st_size);
    old_size_ = static_cast<size_t>(std::min<uint64_t>(size_, kHeaderSize));
    if (!ReadAt(fd_, old_, old_size_, 0)) old_size_ = 0;
  }
  ~HeaderPart() {
    if (fd_ >= 0) close(fd_);
  }
  HeaderPart(const HeaderPart&) = delete;
  HeaderPart& operator=(const HeaderPart&) = delete;

  // The data length the header vouches for: false unless the part is exactly
  // the header this tool writes.
  bool DataSize(uint64_t& data_bytes) const {
    if (size_ != kHeaderSize || old_size_ != kHeaderSize) return false;
    const uint32_t bytes = GetLe32(old_ + 40);
    if (std::memcmp(MakeHeader(bytes).data(), old_, kHeaderSize) != 0) return false;
    data_bytes = bytes;
    return true;
  }

  // The header of data_bytes of samples. On failure the part is as it was
  // (a part made by this call is removed) and error says why.
  bool Write(uint32_t data_bytes, std::string& error) {
    if (fd_ < 0) {
      // Missing, or not a regular file.
      if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
        error = Errno("cannot replace", path_);
        return false;
      }
      fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        error = Errno("cannot create", path_);
        return false;
      }
      created_ = true;
    }
    const std::string h = MakeHeader(data_bytes);
    if (WriteAt(fd_, h.data(), h.size(), 0) &&
        (size_ <= kHeaderSize || ftruncate(fd_, static_cast<off_t>(kHeaderSize)) == 0))
      return true;
    error = Errno("cannot write", path_);
    if (created_) {
      unlink(path_.c_str());
    } else if (old_size_ > 0 && !WriteAt(fd_, old_, old_size_, 0)) {
      // Nothing more can be done: the next call finds a header that does
      // not match and goes by the data part alone.
    }
    return false;
  }

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;  // of the part found
  unsigned char old_[kHeaderSize] = {};
  size_t old_size_ = 0;  // bytes of old_ read from the part found
  bool created_ = false;
};

}  // namespace

bool ParseLengthSpec(std::string_view text, double& ms) {
  text = Trim(text);
  size_t at = text.find('@');
  if (at == std::string_view::npos) {
    size_t n = DecimalLength(text, 0);
    if (n == 0 || n != text.size()) return false;
    return LeadingNumber(text, ms);
  }
  std::string_view ticks_text = Trim(text.substr(0, at));
  std::string_view rest = text.substr(at + 1);
  double ticks = 0, tempo = 0, adjust = 0;
  size_t n = DecimalLength(ticks_text, 0);
  if (n == 0 || n != ticks_text.size() || !LeadingNumber(ticks_text, ticks)) return false;
  // The tempo is unsigned; a sign after it starts the adjustment.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) return false;
  n = DecimalLength(rest, 0);
  if (n == 0 || !LeadingNumber(rest.substr(0, n), tempo) || !(tempo > 0)) return false;
  rest = rest.substr(n);
  if (!rest.empty()) {
    if (rest[0] != '+' && rest[0] != '-') return false;
    n = DecimalLength(rest, 0);
    if (n == 0 || n != rest.size() || !LeadingNumber(rest, adjust)) return false;
  }
  ms = ticks * 125.0 / tempo + adjust;
  return std::isfinite(ms);
}

Envelope ParseEnvelope(const std::vector<std::string>& items) {
  auto item = [&](size_t i) -> double { return i < items.size() ? Val(items[i]) : 0.0; };
  Envelope e;
  e.p1 = item(0);
  e.p2 = item(1);
  e.p3 = item(2);
  e.v1 = item(3);
  e.v2 = item(4);
  e.v3 = item(5);
  e.v4 = item(6);
  e.overlap = item(7);
  e.p4 = item(8);
  e.p5 = item(9);
  e.v5 = item(10);
  e.has_v5 = items.size() > 10 && !Trim(items[10]).empty();
  return e;
}

double EnvelopeGain(const Envelope& env, double t, double length) {
  return EnvelopeCurve(env, length).Gain(t);
}

bool ParseJoinArgs(const std::vector<std::string>& texts, JoinRequest& request,
                   std::string& error) {
  if (texts.size() < 4) {
    error = "too few arguments: output, input, stp and length are needed";
    return false;
  }
  request = JoinRequest{};
  request.output = texts[0];
  request.input = texts[1];
  if (request.output.empty()) {
    error = "the output path is empty";
    return false;
  }
  request.stp = Val(texts[2]);
  if (!ParseLengthSpec(texts[3], request.length)) {
    error = "the length item \"" + texts[3] + "\" is neither ticks@tempo+adjust nor milliseconds";
    return false;
  }
  size_t last = std::min(texts.size(), kArgCount);
  std::vector<std::string> env(texts.begin() + 4, texts.begin() + static_cast<long>(last));
  request.env = ParseEnvelope(env);
  return true;
}

std::string MakeHeader(uint32_t data_bytes) {
  std::string h;
  h.reserve(kHeaderSize);
  h += "RIFF";
  PutLe32(h, 36 + data_bytes);
  h += "WAVEfmt ";
  PutLe32(h, 16);
  PutLe16(h, 1);          // PCM
  PutLe16(h, 1);          // mono
  PutLe32(h, kRate);      // samples per second
  PutLe32(h, kRate * 2);  // bytes per second
  PutLe16(h, 2);          // block align
  PutLe16(h, 16);         // bits per sample
  h += "data";
  PutLe32(h, data_bytes);
  return h;
}

bool ReadInputWave(const std::string& path, double stp, size_t count, std::vector<float>& samples,
                   std::string* why) {
  samples.clear();
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    samples.clear();
    return false;
  };
  if (path.empty()) return fail("no input file");
  int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOENT ? "the input file does not exist" : "cannot open the input file");
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("the input is not a file");
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);

  unsigned char riff[12];
  if (file_size < 12 || !ReadAt(fd, riff, 12, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return fail("the input is not a WAV file");

  // Walk the chunks, bounded by the real file size whatever the sizes claim.
  unsigned char fmt[40] = {};
  bool have_fmt = false, have_data = false;
  uint64_t data_off = 0, data_size = 0;
  for (uint64_t off = 12; off + 8 <= file_size && !have_data;) {
    unsigned char ch[8];
    if (!ReadAt(fd, ch, 8, off)) break;
    uint64_t size = GetLe32(ch + 4);
    uint64_t body = off + 8;
    uint64_t avail = file_size - body;
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>({size, avail, sizeof fmt}));
      if (n < 16 || !ReadAt(fd, fmt, n, body)) return fail("the input's format chunk is damaged");
      have_fmt = true;
    } else if (std::memcmp(ch, "data", 4) == 0) {
      data_off = body;
      data_size = std::min(size, avail);
      have_data = true;
    }
    off = body + size + (size & 1);
  }
  if (!have_fmt || !have_data) return fail("the input has no format or no data chunk");

  uint16_t tag = GetLe16(fmt);
  const uint32_t channels = GetLe16(fmt + 2);
  const uint32_t rate = GetLe32(fmt + 4);
  const uint32_t bits = GetLe16(fmt + 14);
  if (tag == 0xFFFE) tag = GetLe16(fmt + 24);  // the sub-format of an extensible header
  const bool is_float = tag == 3;
  if (tag != 1 && tag != 3) return fail("the input's sample format is not supported");
  if (is_float ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return fail("the input's sample size is not supported");
  if (channels == 0 || rate < 1000 || rate > 1000000) return fail("the input's format is not valid");
  const uint32_t bytes = bits / 8;
  const uint64_t block = uint64_t{channels} * bytes;
  const uint64_t frames = data_size / block;

  // Output sample n sits at input frame pos0 + n * step. At the output's own
  // rate the start is rounded to a whole frame so samples are copied exactly.
  const double step = static_cast<double>(rate) / kRate;
  double pos0 = stp * rate / 1000.0;
  if (rate == static_cast<uint32_t>(kRate)) pos0 = std::nearbyint(pos0);
  if (!std::isfinite(pos0) || count == 0 || frames == 0 || pos0 >= static_cast<double>(frames))
    return true;
  // Samples up to the last frame of the file; after it comes silence.
  double avail = (static_cast<double>(frames) - 1 - pos0) / step;
  size_t n_out = avail < 0 ? 0 : static_cast<size_t>(std::min<double>(count, std::floor(avail) + 1));
  if (n_out == 0) return true;

  const double last_pos = pos0 + static_cast<double>(n_out - 1) * step;
  const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(pos0)));
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(frames) - 1,
                                         static_cast<int64_t>(std::floor(last_pos)) + 1);
  if (last < first) return true;
  const uint64_t n_frames = static_cast<uint64_t>(last - first + 1);
  std::vector<unsigned char> raw(n_frames * block);
  if (!ReadAt(fd, raw.data(), raw.size(), data_off + static_cast<uint64_t>(first) * block))
    return fail("cannot read the input's samples");

  std::vector<float> mono(n_frames);
  for (uint64_t f = 0; f < n_frames; ++f) {
    double sum = 0;
    const unsigned char* p = raw.data() + f * block;
    for (uint32_t c = 0; c < channels; ++c, p += bytes) {
      double v = 0;
      if (is_float) {
        if (bits == 32) {
          float x;
          std::memcpy(&x, p, 4);
          v = x;
        } else {
          double x;
          std::memcpy(&x, p, 8);
          v = x;
        }
        if (!std::isfinite(v)) v = 0;
      } else if (bits == 8) {
        v = (static_cast<int>(p[0]) - 128) / 128.0;
      } else if (bits == 16) {
        v = static_cast<int16_t>(GetLe16(p)) / 32768.0;
      } else if (bits == 24) {
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                         static_cast<uint32_t>(p[2]) << 24) >> 8;
        v = x / 8388608.0;
      } else {
        v = static_cast<int32_t>(GetLe32(p)) / 2147483648.0;
      }
      sum += v;
    }
    mono[f] = static_cast<float>(sum / channels);
  }

  auto frame = [&](int64_t i) -> double {
    return i < first || i > last ? 0.0 : mono[static_cast<size_t>(i - first)];
  };
  samples.resize(n_out);
  for (size_t n = 0; n < n_out; ++n) {
    double pos = pos0 + static_cast<double>(n) * step;
    double fl = std::floor(pos);
    int64_t i = static_cast<int64_t>(fl);
    double frac = pos - fl;
    double v = frame(i);
    if (frac > 0) v += (frame(i + 1) - v) * frac;
    samples[n] = static_cast<float>(v);
  }
  return true;
}

bool Join(const JoinRequest& request, std::string& error, std::string* warning) {
  if (request.output.empty()) {
    error = "the output path is empty";
    return false;
  }
  const std::string whd_path = NativePath(request.output + ".whd");
  const std::string dat_path = NativePath(request.output + ".dat");

  struct stat st;
  const bool dat_existed = stat(dat_path.c_str(), &st) == 0;
  int fd = open(dat_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = Errno("cannot open", dat_path);
    return false;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }  // also releases the lock
  } closer{fd};
  // A failure before anything was written: a data part made by this call goes.
  auto abandon = [&](std::string message) {
    error = std::move(message);
    if (!dat_existed) unlink(dat_path.c_str());
    return false;
  };
  // One writer at a time per output.
  if (FlockRetrying(fd, LOCK_EX) != 0) return abandon(Errno("cannot lock", dat_path));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return abandon("not a regular file: " + dat_path);

  // The data length that header and data agree on. Bytes past what the header
  // vouches for are the remains of an append that never finished: drop them.
  const uint64_t dat_size = static_cast<uint64_t>(st.st_size);
  HeaderPart header(whd_path);
  uint64_t header_bytes = 0;
  uint64_t committed = header.DataSize(header_bytes) ? std::min(header_bytes, dat_size) : dat_size;
  committed &= ~uint64_t{1};
  if (committed > kMaxDataBytes)
    return abandon("the output already holds more than a WAV file can: " + dat_path);
  if (dat_size != committed && ftruncate(fd, static_cast<off_t>(committed)) != 0)
    return abandon(Errno("cannot truncate", dat_path));

  auto to_samples = [](double ms) -> int64_t {
    double n = std::nearbyint(ms * kSamplesPerMs);
    if (!std::isfinite(n)) return 0;
    return static_cast<int64_t>(std::clamp(n, -1e15, 1e15));
  };
  const int64_t old_n = static_cast<int64_t>(committed / 2);
  const int64_t n_len = std::max<int64_t>(0, to_samples(request.length));
  // A negative overlap leaves a gap of silence before the note.
  const int64_t n_ovl = std::min(to_samples(request.env.overlap), old_n);
  const int64_t start = old_n - n_ovl;
  const int64_t new_end = std::max(old_n, start + n_len);
  if (static_cast<uint64_t>(new_end) * 2 > kMaxDataBytes)
    return abandon("the output would exceed the size a WAV file can hold");

  std::vector<float> input;
  std::string why;
  if (!ReadInputWave(request.input, request.stp, static_cast<size_t>(n_len), input, &why) &&
      warning && FileExists(request.input))
    *warning = "cannot read " + request.input + " (" + why + "); silence joined instead";

  // Samples [region, write_end) are written: the overlapped part of the
  // existing material (kept in saved to undo a failed call), any gap, and the
  // new samples past the old end.
  const int64_t region = std::min(start, old_n);
  const int64_t write_end = start + n_len >= old_n ? new_end : start + n_len;
  std::vector<int16_t> saved(static_cast<size_t>(std::min(old_n, write_end) - region));
  if (!saved.empty() &&
      !ReadAt(fd, saved.data(), saved.size() * 2, static_cast<uint64_t>(region) * 2))
    return abandon(Errno("cannot read", dat_path));
  auto undo = [&] {
    int e = errno;
    if (!saved.empty()) WriteAt(fd, saved.data(), saved.size() * 2, static_cast<uint64_t>(region) * 2);
    if (ftruncate(fd, static_cast<off_t>(committed)) != 0) { /* nothing more can be done */ }
    if (!dat_existed) unlink(dat_path.c_str());
    errno = e;
  };

  const EnvelopeCurve curve(request.env, request.length);
  constexpr int64_t kChunk = 1 << 16;
  std::vector<int16_t> out;
  for (int64_t a = region; a < write_end; a += kChunk) {
    const int64_t end = std::min(write_end, a + kChunk);
    out.assign(static_cast<size_t>(end - a), 0);
    for (int64_t k = a; k < end; ++k) {
      double v = k - region < static_cast<int64_t>(saved.size()) ? saved[static_cast<size_t>(k - region)] : 0.0;
      const int64_t j = k - start;
      if (j >= 0 && j < static_cast<int64_t>(input.size()))
        v += curve.Gain(static_cast<double>(j) / kSamplesPerMs) * input[static_cast<size_t>(j)] * 32768.0;
      out[static_cast<size_t>(k - a)] = static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
    }
    if (!WriteAt(fd, out.data(), out.size() * 2, static_cast<uint64_t>(a) * 2)) {
      error = Errno("cannot write", dat_path);
      undo();
      return false;
    }
  }

  // The parts are scratch files until the render joins them (that join is
  // flushed to disk), so the header is written without a flush of its own.
  if (!header.Write(static_cast<uint32_t>(new_end * 2), error)) {
    undo();
    return false;
  }
  return true;
}

int RunJoin(const std::vector<std::string>& texts) {
  JoinRequest request;
  std::string error, warning;
  if (!ParseJoinArgs(texts, request, error) || !Join(request, error, &warning)) {
    std::fprintf(stderr, "tapejoin: %s\n", error.c_str());
    return -1;
  }
  if (!warning.empty()) std::fprintf(stderr, "tapejoin: %s\n", warning.c_str());
  return 0;
}

}  // namespace nesk::tapejoin
