// One note's record besides its number, length and lyric: six fields joined
// by TAB (NoteTiming, Intensity, Modulation, PitchList, Flags, NoteOptions).
// The last field is an open list of key=value items joined by the two
// characters backslash and n. This header holds the small text operations
// that read and change those records and the resampler flag texts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text_util.h"

namespace nesk {

// Field numbers of a NoteData record.
enum NoteDataField : int {
  kNoteTiming = 0,   // pre-utterance ":" overlap ":" velocity, each possibly empty
  kIntensity = 1,    // volume in percent; empty means 100
  kModulation = 2,   // modulation in percent; empty means 0
  kPitchList = 3,    // mode-1 pitch-bend values in cents, blank-separated
  kFlags = 4,        // resampler flag text
  kNoteOptions = 5,  // key=value items joined by OptionSeparator
};
constexpr int kNoteDataFieldCount = 6;

// The separator between option items: backslash and n (two characters, not a
// line feed).
inline constexpr std::string_view kOptionSeparator = "\\n";

using NoteDataFields = std::array<std::string, kNoteDataFieldCount>;

// Splits a record at TAB, padded with empty fields to six (fields beyond the
// sixth are dropped).
NoteDataFields SplitNoteData(std::string_view data);
// Joins six fields with TAB.
std::string JoinNoteData(const NoteDataFields& fields);
// One field of a record (empty when the record is shorter).
std::string GetNoteDataField(std::string_view data, int field);
// Sets one field; the record is written back with all six fields.
void SetNoteDataField(std::string& data, int field, std::string_view value);
// Whether the record holds all six fields (at least five TABs).
bool HasAllNoteDataFields(std::string_view data);

// NoteTiming split at ":" into pre-utterance, overlap and velocity (missing
// parts empty; parts after the third are dropped).
std::array<std::string, 3> SplitNoteTiming(std::string_view timing);

// --- Options -------------------------------------------------------------

// The value of the first option item of field 5 whose key equals key exactly;
// the value is the text between the first and a second "=" of the item.
// Empty when there is none.
std::string GetNoteOption(std::string_view data, std::string_view key);
// The same lookup on a bare options text.
std::string GetListOption(std::string_view options, std::string_view key);
// The same two lookups as views into the text looked in.
std::string_view NoteOptionView(std::string_view data, std::string_view key);
std::string_view ListOptionView(std::string_view options, std::string_view key);
// Field k of a NoteData record as a view into it (as SplitNoteData gives it).
std::string_view NoteDataFieldView(std::string_view data, int field);
// Every option item whose first character is "@", each as its whole item
// text followed by CR LF, in item order.
std::string GetAtOptionLines(std::string_view data);
// The same items, each as its key and "=" followed by CR LF.
std::string GetAtOptionResetLines(std::string_view data);
// SetListOption on field 5 of data; the record is written back with six fields.
void SetNoteOption(std::string& data, std::string_view key, std::string_view value);
// SetNoteOption with each (key, value) in turn, the record split and joined
// once. The values hold no option separator.
void SetNoteOptions(std::string& data, std::initializer_list<std::pair<std::string_view, std::string_view>> changes);
// A non-empty value (its commas turned into blanks) replaces the value of the
// first item with the key, or is appended as key=value. An empty value removes
// the first item with the key.
void SetListOption(std::string& options, std::string_view key, std::string_view value);

// --- Other fields ----------------------------------------------------------

// Field 0 becomes pre ":" ovl in shortest decimal texts; a velocity part is dropped.
void SetPreOverlap(std::string& data, float pre, float ovl);
// Fields 1, 2 and 4 become the two decimal texts and the flag text.
void SetVolumeModFlags(std::string& data, int16_t intensity, int16_t modulation,
                       std::string_view flags);

// --- Flags ---------------------------------------------------------------

// The number text after the first occurrence of letter ("+", "-" or a digit,
// then digits); empty when letter is empty, absent or followed by no number.
std::string GetFlagValue(std::string_view flags, std::string_view letter);
// Cuts the letter and its number text out of flags and returns them; empty
// result and no change when letter is empty or absent.
std::string RemoveFlag(std::string& flags, std::string_view letter);
// The B part, the N part and the rest of a flag text.
std::array<std::string, 3> SplitFlags(std::string_view flag);
// flags with the parts that parts gives ("B..,N,rest" or a flag text; "*"
// keeps the part of flags) replaced.
std::string ApplyFlagParts(std::string_view flags, std::string_view parts);
// acc with "*" in every part that differs from the parts of flags.
std::string DiffFlagParts(std::string_view acc, std::string_view flags);

// --- Lyrics and tempo ------------------------------------------------------

// True when the lyric, trimmed of blanks and upper-cased, is empty or "R".
bool IsRestLyric(std::string_view lyric);
// True, and tempo set to the number after the first "tempo=" of field 5,
// when the record has six fields and field 5 contains "tempo=".
bool GetNoteTempo(std::string_view data, float& tempo);
// Reads tempo, stp and env from field 5 by plain text search; a record of
// fewer than six fields leaves all three untouched. stp becomes 0 when absent;
// tempo and env keep their values when absent.
void GetOptions(std::string_view data, float& tempo, float& stp, std::string& env);
// Replaces field 5 by the items tempo ("0.00", when not 0), stp (shortest
// text, when not 0) and env (when not empty).
void SetOptions(std::string& data, float tempo, float stp, std::string_view env);
// Takes the first item that begins "tempo=" out of the options text others:
// strTempo becomes its value (the text after "tempo="), and others keeps the
// remaining items joined by the separator (no separator is left behind, also
// when the tempo item was the first or the last). Without such an item
// strTempo becomes empty and others is left as it was.
void SplitTempoString(std::string& others, std::string& strTempo);

}  // namespace nesk
