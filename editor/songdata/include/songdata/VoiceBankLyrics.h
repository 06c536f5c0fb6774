// Lyric routines over the current voice bank: the first mora of a Japanese
// lyric, the bank's aliases that begin with it, and the search for a note's
// cached render.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// The first mora of a lyric, after dropping a leading "?", a folder part (up
// to the last backslash), a part up to the last blank and one more leading
// "?": its first character, with a following small kana or voicing mark, and
// then a further small kana.
std::string GetLyricMora(std::string_view lyric);
// The lyric cut after its first mora, keeping a leading "?", the folder part
// and the part up to the last blank.
std::string CutAfterFirstMora(std::string_view lyric);
// The aliases of the current bank whose first mora is the lyric's (for an
// entry whose alias does not match, its sample file, lower-cased and without
// ".wav", when the file name's first mora does).
std::vector<std::string> ListAliasesOfMora(std::string_view lyric);

// A sample name as it stands in a cached render's file name: every path
// separator and wildcard becomes "_", so the name is one file inside the
// cache folder and never a pattern.
std::string CacheSampleName(std::string_view sample);

// The path of an existing cached render of note noteIndex: a file
// "<index>_<name>_<note name>_<any>.wav" in the cache folder, the name being
// the lyric, then its sample name, then the sample name of the lyric through
// the prefix map. An empty cache folder means "temp.cache" in the editor's
// per-instance folder (TempDir). Names are compared literally ("*" and "?"
// in a lyric match only themselves). "" when there is none.
std::string FindCachedRender(std::string_view cacheFolder, int32_t noteIndex, std::string_view lyric,
                             int32_t noteNum);

}  // namespace nesk
