// The one rule for numbers and texts that enter a song or a project from
// outside: files, oto.ini, plug-in results, imports, dialogs, tool fields and
// paste. Every reader and dialog applies it where the value comes in, so the
// code behind them (drawing, note tools, render parameters, history) can count
// on finite values of sane size.
#pragma once
#include <string>
#include <string_view>

namespace nesk {

// Tempos: a value whose nearest whole number (halves to even) lies in 4..600,
// as the project reader takes a note's tempo; so 3.5 is taken, 3.4 is not.
inline constexpr double kLowestTempo = 3.5;
inline constexpr double kHighestTempo = 600;
inline constexpr float kFallbackTempo = 120;
// Times in milliseconds (pre-utterance, overlap, start point, portamento
// start and widths, envelope, vibrato): within this many either way.
inline constexpr double kTimeLimitMs = 60000;

bool IsTempoInRange(double tempo);
// A tempo brought into range: above the range its top, below it (but above 0)
// its bottom; 0, a negative value and NaN give the fallback.
float BoundTempo(double tempo);

bool IsTimeInRange(double ms);
// A time brought into range; NaN gives 0.
double BoundTime(double ms);

// Whether every item of a list (items separated by any of the characters in
// seps) reads as a time in range; items that are no number read as 0.
bool TimeItemsInRange(std::string_view list, std::string_view seps);

// The characters that separate the items of a note option holding times, as
// a project file writes it: commas for "env" and "stp", commas and semicolons
// for the portamento and vibrato lists ("PBS", "PBW", "VBR"); "" for any
// other key. In a note's options the commas are blanks.
std::string_view TimeItemSeparators(std::string_view key);

// The key of the first timing or tempo item of a note's options text (items
// separated by the option separator, each "key=value") that breaks the rules
// above, or an empty text when none does: "tempo" must be a tempo in range;
// "stp", "PBS", "PBW", "VBR", "env" times in range, their items separated by
// blanks or TimeItemSeparators and each read by the number at its start, as
// the project reader, the render and the curves read them. Other items are
// not looked at.
std::string OptionOutOfRange(std::string_view options);

// A text fit for the history's and the batch files' TAB- and line-separated
// lines: every TAB becomes a blank, CR and LF are dropped.
std::string LineSafeText(std::string_view text);
bool IsLineSafeText(std::string_view text);

}  // namespace nesk
