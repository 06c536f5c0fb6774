#include "render/RenderCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct CacheFile {
  std::string name;
  fs::path path;
};

// The cache-shaped files of a folder (regular files only; links are skipped).
std::vector<CacheFile> ListCacheFiles(const std::string& folder) {
  std::vector<CacheFile> files;
  if (folder.empty()) return files;
  std::error_code ec;
  for (fs::directory_iterator it(FsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
    std::string name = it->path().filename().string();
    if (IsRenderCacheName(name)) files.push_back({name, it->path()});
  }
  return files;
}

// The folder a deletion acts on: an empty text is the per-instance
// "temp.cache", where renders of a project without CacheDir go. Without a
// per-instance folder there is nothing to act on.
std::string FolderInForce(const std::string& cache_folder) {
  if (!cache_folder.empty()) return cache_folder;
  if (TempDir().empty()) return {};
  return CacheFolderOf(cache_folder, TempDir());
}

void Remove(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);  // a file in use or read-only is skipped
}

}  // namespace

namespace {

// The required length a cached render's name carries ("<index>_<sample>_
// <note name>_<lenreq>.wav"), in ms; 0 for a name of another shape.
double RequiredLengthOf(const fs::path& p) {
  const std::string name = p.filename().string();
  if (!IsRenderCacheName(name) || name.rfind("temp$$$", 0) == 0) return 0;
  const std::string_view stem(name.data(), name.size() - 4);
  return std::strtod(std::string(stem.substr(stem.rfind('_') + 1)).c_str(), nullptr);
}

// The shape of a whole WAV file: a RIFF WAVE file whose RIFF size is the
// file's size less 8 and whose data chunk, after a fmt chunk, ends at the
// file's end. Nothing for any other file.
std::optional<WaveFrames> ReadWholeWave(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(p, ec);
  if (ec || size < 12) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  auto read_at = [&](std::uintmax_t at, auto& bytes) {
    in.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), bytes.size()));
  };
  auto le = [](const auto& b, size_t at, int count) {
    std::uintmax_t v = 0;
    for (int k = count - 1; k >= 0; --k) v = v << 8 | b[at + static_cast<size_t>(k)];
    return v;
  };
  auto id_is = [](const std::array<unsigned char, 8>& b, size_t at, const char* id) {
    return std::equal(id, id + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::array<unsigned char, 8> head{};
  if (!read_at(0, head) || !id_is(head, 0, "RIFF") || le(head, 4, 4) + 8 != size) return std::nullopt;
  std::array<unsigned char, 8> form{};
  if (!read_at(8, form) || !id_is(form, 0, "WAVE")) return std::nullopt;
  // The chunks, each inside the file, up to the data chunk, which must end
  // where the file ends, in the format the fmt chunk before it gives.
  std::uintmax_t rate = 0, frame_bytes = 0;
  std::uintmax_t pos = 12;
  while (pos + 8 <= size) {
    std::array<unsigned char, 8> chunk{};
    if (!read_at(pos, chunk)) return std::nullopt;
    const std::uintmax_t body = le(chunk, 4, 4);
    if (id_is(chunk, 0, "fmt ") && body >= 16) {
      std::array<unsigned char, 16> fmt{};
      if (!read_at(pos + 8, fmt)) return std::nullopt;
      rate = le(fmt, 4, 4);
      frame_bytes = le(fmt, 12, 2);
    }
    if (id_is(chunk, 0, "data")) {
      if (pos + 8 + body != size || rate == 0 || frame_bytes == 0) return std::nullopt;
      return WaveFrames{body / frame_bytes, static_cast<uint32_t>(rate)};
    }
    pos += 8 + body;
  }
  return std::nullopt;
}

bool IsWholeRender(const fs::path& p, double required_ms) {
  const std::optional<WaveFrames> wave = ReadWholeWave(p);
  // At least one sample, and the required length in whole samples, rounded down.
  return wave && wave->Frames > 0 &&
         static_cast<double>(wave->Frames) + 1 > required_ms * static_cast<double>(wave->Rate) / 1000.0;
}

}  // namespace

std::optional<WaveFrames> WholeWaveFrames(const std::string& path) { return ReadWholeWave(FsPath(path)); }

bool IsWholeNoteRender(const std::string& path, double required_ms) {
  return IsWholeRender(FsPath(path), required_ms);
}

bool IsWholeCachedRender(const std::string& path) {
  const fs::path p = FsPath(path);
  return IsWholeRender(p, RequiredLengthOf(p));
}

void DeleteBrokenCachedRenders(const std::string& folder) {
  for (const CacheFile& f : ListCacheFiles(folder))
    if (!IsWholeRender(f.path, RequiredLengthOf(f.path))) Remove(f.path);
}

std::string CacheFolderOf(const std::string& cache_dir, const std::string& temp_dir) {
  return cache_dir.empty() ? temp_dir + "\\temp.cache" : cache_dir;
}

std::string TempRenderName(int32_t slot) {
  return slot == 0 ? "temp$$$.wav" : "temp$$$" + std::to_string(slot) + ".wav";
}

bool IsRenderCacheName(std::string_view name) {
  if (name == "temp$$$.wav") return true;
  if (!EndsWithNoCase(name, ".wav")) return false;
  std::string_view stem = name.substr(0, name.size() - 4);
  if (stem.rfind("temp$$$", 0) == 0) return IsDigits(stem.substr(7)) && stem[7] != '0';
  // index _ sample (may hold "_") _ note name _ lenreq
  size_t first = stem.find('_');
  size_t last = stem.rfind('_');
  if (first == std::string_view::npos || last == first) return false;
  size_t middle = stem.rfind('_', last - 1);
  if (middle == std::string_view::npos || middle <= first) return false;
  return IsDigits(stem.substr(0, first)) && IsDigits(stem.substr(last + 1)) &&
         middle + 1 < last && first + 1 < middle;
}

void DeleteNoteCache(const std::string& cache_folder, int32_t note_index) {
  const std::string prefix = std::to_string(note_index) + "_";
  const std::string folder = FolderInForce(cache_folder);
  const FolderLock lock(folder, FolderLockMode::Exclusive, true);
  for (const auto& f : ListCacheFiles(folder)) {
    if (f.name.rfind(prefix, 0) == 0) Remove(f.path);
  }
}

void DeleteSampleCache(const std::string& cache_folder, const std::string& sample) {
  const std::string name = CacheSampleName(sample);
  const std::string inner = "_" + name + "_";
  const FolderLock lock(cache_folder, FolderLockMode::Exclusive, true);
  for (const auto& f : ListCacheFiles(cache_folder)) {
    if (f.name.find(inner) != std::string::npos || f.name.rfind(name + "_", 0) == 0) Remove(f.path);
  }
}

void DeleteCacheWaves(const std::string& folder) {
  for (const auto& f : ListCacheFiles(folder)) Remove(f.path);
}

void DeleteAllCacheFiles(const std::string& cache_folder) {
  const std::string folder = FolderInForce(cache_folder);
  const FolderLock lock(folder, FolderLockMode::Exclusive, true);
  DeleteCacheWaves(folder);
}

void DeleteOldCacheFiles(const std::string& folder, int32_t interval_days, std::time_t now) {
  if (folder.empty()) return;
  const std::time_t threshold = now - static_cast<std::time_t>(interval_days) * 86400;
  for (const auto& f : ListCacheFiles(folder)) {
    struct stat st;
    if (stat(f.path.c_str(), &st) != 0) continue;
    if (st.st_mtime < threshold) Remove(f.path);
  }
}

void TrimCacheBySize(const std::string& folder, int64_t limit_bytes) {
  if (folder.empty() || limit_bytes <= 0) return;
  struct Item {
    fs::file_time_type time;
    fs::path path;
    int64_t size;
  };
  std::vector<Item> items;
  int64_t total = 0;
  for (const auto& f : ListCacheFiles(folder)) {
    std::error_code ec;
    auto t = fs::last_write_time(f.path, ec);
    auto size = fs::file_size(f.path, ec);
    if (ec) continue;
    // Stamps compare by whole seconds, as the fourteen-digit stamp does.
    items.push_back({std::chrono::floor<std::chrono::seconds>(t), f.path, static_cast<int64_t>(size)});
    total += static_cast<int64_t>(size);
  }
  if (total <= limit_bytes) return;
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.time != b.time ? a.time < b.time : a.path < b.path;
  });
  for (const auto& it : items) {
    Remove(it.path);
    total -= it.size;
    if (total < limit_bytes) break;
  }
}

void ApplyCacheCleanupRule(const std::string& cache_dir, const EditorSettingsData& s, std::time_t now) {
  if (cache_dir.empty()) return;
  // A clean-up is never needed now: while another editor renders from the
  // folder it is left for a later shut-down.
  const FolderLock lock(cache_dir, FolderLockMode::Exclusive, false);
  if (!lock.Held()) return;
  if (s.CacheDeleteOnUnload) {
    DeleteCacheWaves(cache_dir);
  } else if (s.CacheDeleteBySize) {
    TrimCacheBySize(cache_dir, static_cast<int64_t>(s.CacheDeleteSize) * 1048576);
  } else if (s.CacheDeleteByDate && s.CacheDeleteInterval > 0) {
    DeleteOldCacheFiles(cache_dir, s.CacheDeleteInterval, now);
  }
}

void DeleteSelectionCache(const std::string& cache_folder, int32_t sel_start, int32_t sel_end,
                          int32_t note_count) {
  int32_t first = std::min(sel_start, sel_end);
  int32_t last = std::min(std::max(sel_start, sel_end), note_count - 1);
  if (first < 0) first = 0;
  for (int32_t i = first; i <= last; ++i) DeleteNoteCache(cache_folder, i);
}

}  // namespace nesk
