// The render cache: each note's resampled wave, named by CacheWaveName
// ("<index>_<sample>_<note name>_<lenreq>.wav"), kept while caching is on and
// deleted whenever what went into it changes. Every deletion here touches only
// files of that name shape (and the temporary renders "temp$$$.wav",
// "temp$$$1.wav", ...), never other files a user keeps in the folder.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace nesk {

struct EditorSettingsData;

// The cache folder in force: the project's CacheDir, or "temp.cache" in the
// per-instance folder when CacheDir is empty.
std::string CacheFolderOf(const std::string& cache_dir, const std::string& temp_dir);

// Whether a file name has the shape of a cached render (or of a temporary
// render, TempRenderName).
bool IsRenderCacheName(std::string_view file_name);

// The temporary render of a note while caching is off. Notes resampled at
// the same time each have their own slot: "temp$$$.wav" for slot 0,
// "temp$$$<slot>.wav" for the others.
std::string TempRenderName(int32_t slot);

// Whether a note's render is whole and may be joined and reused: a RIFF WAVE
// file whose RIFF size is the file's size less 8, whose data chunk ends at the
// file's end, and which holds, in the format of its fmt chunk, at least one
// sample and at least required_ms of sound (rounded down to whole samples; 0
// asks for no length). A render cut short (the resampler does not flush its
// output to disk, so a crash can leave a short or empty file), one without
// samples or shorter than the note asks (a resampler that reports success
// all the same), or any other file is not: the note counts as lost and is
// rendered again, never played from it.
bool IsWholeNoteRender(const std::string& path, double required_ms);

// The samples of a whole WAV file (as IsWholeNoteRender reads it, without
// asking for any length): frames of the fmt chunk's format, and its rate.
// Nothing for a file that is not one.
struct WaveFrames {
  uint64_t Frames = 0;
  uint32_t Rate = 0;
};
std::optional<WaveFrames> WholeWaveFrames(const std::string& path);
// IsWholeNoteRender with the required length that a cached render's name
// carries (CacheWaveName ends in it); a file of another name (a temporary
// render) needs only to be whole and hold samples.
bool IsWholeCachedRender(const std::string& path);

// Deletes the cached renders of the folder that are not whole
// (IsWholeCachedRender), so that a batch, which reuses every render it finds,
// renders those notes again. Nothing happens for "".
void DeleteBrokenCachedRenders(const std::string& folder);

// Deletions hold the cache folder's lock (FolderLock) exclusively, so that
// they wait while another editor renders from the folder.
//
// Deletes the cached renders of one note ("<index>_*.wav"). An empty cache
// folder is the per-instance "temp.cache" (CacheFolderOf).
void DeleteNoteCache(const std::string& cache_folder, int32_t note_index);
// Deletes the renders made from a sample (its path inside the voice folder,
// without extension; backslashes as in oto.ini).
void DeleteSampleCache(const std::string& cache_folder, const std::string& sample);
// Deletes every cached render in the folder. Nothing happens for "".
void DeleteCacheWaves(const std::string& folder);
// Deletes every cached render of the cache folder (the Shift-click of the
// Mode2 check box). An empty cache folder is the per-instance "temp.cache".
void DeleteAllCacheFiles(const std::string& cache_folder);
// Deletes the cached renders last modified more than interval_days before now.
void DeleteOldCacheFiles(const std::string& folder, int32_t interval_days, std::time_t now);
// Deletes the oldest cached renders until the folder's renders total less than
// limit_bytes. A total not above the limit, a limit of 0 or "" do nothing.
void TrimCacheBySize(const std::string& folder, int64_t limit_bytes);

// The shut-down rule for a project's CacheDir: the first of delete-on-unload,
// trim-by-size and delete-by-date that is on. Nothing for an empty CacheDir,
// nor while another editor renders from the folder.
void ApplyCacheCleanupRule(const std::string& cache_dir, const EditorSettingsData& settings,
                           std::time_t now);

// The note popup's "clear cache": the renders of every note of the selection
// (either order), its end clamped to the last note. An empty cache folder is
// the per-instance "temp.cache".
void DeleteSelectionCache(const std::string& cache_folder, int32_t sel_start, int32_t sel_end,
                          int32_t note_count);

}  // namespace nesk
