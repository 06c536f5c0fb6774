// The lyric search's comparison in the program: the locale's collation for
// Japanese, blind to letter case, to full and half width and to hiragana
// against katakana, but not to voicing marks.
#pragma once
#include "mainwindow/Navigation.h"

namespace nesk {

// Whether the lyric holds the text anywhere, compared by collation.
LyricMatcher CollatorLyricMatcher();

}  // namespace nesk
