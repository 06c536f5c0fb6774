/*
 * Checks the text format of a note's data: a record of tab-separated fields whose sixth field
 * holds key=value options joined by a backslash and an "n", two characters and not a line break.
 * The tests go from single options to whole fields, then to flags, rest lyrics and the parallel
 * arrays of a NoteSequence. Most cases are tables of input and expected text, compared exactly, so
 * a change in padding, item order or number format fails here. Several tests reuse one record or
 * output variable from call to call, so their statements depend on order.
 */
#include <gtest/gtest.h>

#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"

namespace nesk {
namespace {

// A record whose options field is the given text.
std::string WithOptions(const std::string& options) { return "\t\t\t\t\t" + options; }

TEST(NoteOptions, LookupTakesFirstItemAndStopsAtSecondEquals) {
  struct Case {
    const char* options;
    const char* key;
    const char* want;
  } cases[] = {
      {"tempo=120=5", "tempo", "120"},
      {"label=a\\ntempo=90\\ntempo=80", "tempo", "90"},
      {"Tempo=90", "tempo", ""},  // case matters
      {"tempo", "tempo", ""},
      {"", "tempo", ""},
      {"xtempo=5\\ntempo=7", "tempo", "7"},  // keys compare whole
      {"env=0 5 35 0 100 100 0", "env", "0 5 35 0 100 100 0"},
  };
  // Each case runs on the bare option list and on a full record, so both lookups must agree.
  for (const Case& c : cases) {
    EXPECT_EQ(GetListOption(c.options, c.key), c.want) << c.options;
    EXPECT_EQ(GetNoteOption(WithOptions(c.options), c.key), c.want) << c.options;
  }
  // A record of fewer than six fields has no options.
  EXPECT_EQ(GetNoteOption("a\tb", "tempo"), "");
}

// A new value replaces the item where it stands, and a key not yet present is appended at the end.
// An empty value removes every item with that key, as a=1 and a=3 show. Commas in a value are
// stored as blanks.
TEST(NoteOptions, SetAndRemove) {
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "env", "0,5,35,0,100,100,0", "env=0 5 35 0 100 100 0"},
      {"tempo=120", "env", "0,5,35,0,100,100,0", "tempo=120\\nenv=0 5 35 0 100 100 0"},
      {"a=1\\nenv=x=y\\nb=2", "env", "z", "a=1\\nenv=z\\nb=2"},  // the tail after a second "=" is lost
      {"env=1", "env", "", ""},
      {"a=1\\nb=2", "c", "", "a=1\\nb=2"},
      {"a=1\\nb=2\\na=3", "a", "", "b=2\\na=3"},
      {"a=1\\nb=2\\nc=3", "b", "", "a=1\\nc=3"},
  };
  for (const Case& c : cases) {
    std::string options = c.before;
    SetListOption(options, c.key, c.value);
    EXPECT_EQ(options, c.after) << c.before << " / " << c.key;
  }
  // Writing an option pads a short record to six fields. Removing the option later keeps the five
  // tabs, so the record does not shrink back to "1:2".
  std::string data = "1:2";
  SetNoteOption(data, "label", "x");
  EXPECT_EQ(data, "1:2\t\t\t\t\tlabel=x");
  SetNoteOption(data, "label", "");
  EXPECT_EQ(data, "1:2\t\t\t\t\t");
}

// The options field ends at a sixth tab: an item after it is not an option.
TEST(NoteOptions, LookupEndsAtTheFieldsEnd) {
  EXPECT_EQ(GetNoteOption("\t\t\t\t\ta=1\\nb=2\textra\\nc=3", "b"), "2");
  EXPECT_EQ(GetNoteOption("\t\t\t\t\ta=1\\nb=2\textra\\nc=3", "c"), "");
  EXPECT_EQ(GetNoteOption("\t\t\t\t\ta=1\tb=2", "b"), "");
  EXPECT_EQ(NoteOptionView("\t\t\t\t\ta=1\\nb=2=x", "b"), "2");
}

// Several changes at once give the record that one change after another
// gives, removals of repeated keys and an emptied list included.
TEST(NoteOptions, SeveralChangesAsOneAfterAnother) {
  const char* records[] = {"",
                           "1:2",
                           "\t\t\t\t\t",
                           "\t\t\t\t\tpitches=1 2",
                           "\t\t\t\t\ta=1\\npitches=1\\nb=2\\npitches=3\\nexpression=4",
                           "\t\t\t\t\tpitches=1\\n",
                           "\t\t\t\t\t\\n\\nb=2",
                           "x\t\t\t\t\tpitches=9\tseventh"};
  // The empty value for pitches comes first on purpose: it clears repeated keys, so the following
  // value is added as a new item and does not replace an old one. SetNoteOptions has to apply its
  // list in that same order to give the same text.
  for (const char* record : records) {
    for (const char* value : {"", "5Q120 6", "7,8"}) {
      std::string one = record;
      SetNoteOption(one, "pitches", "");
      SetNoteOption(one, "pitches", value);
      SetNoteOption(one, "expression", value);
      std::string all = record;
      SetNoteOptions(all, {{"pitches", ""}, {"pitches", value}, {"expression", value}});
      EXPECT_EQ(all, one) << record << " / " << value;
    }
  }
}

// Lines end in CR LF, and an item keeps everything after its key, so "@c=x=y" stays whole. The
// reset lines cut each item after its first "=" and add one where it is missing, as "@d" becomes
// "@d=".
TEST(NoteOptions, AtOptionLines) {
  std::string data = WithOptions("@a=1\\nb=2\\n@c=x=y\\n@d");
  EXPECT_EQ(GetAtOptionLines(data), "@a=1\r\n@c=x=y\r\n@d\r\n");
  EXPECT_EQ(GetAtOptionResetLines(data), "@a=\r\n@c=\r\n@d=\r\n");
  EXPECT_EQ(GetAtOptionLines(WithOptions("a=1")), "");
}

TEST(NoteOptions, GetOptionsSearchesPlainText) {
  float tempo = 99, stp = 5;
  std::string env = "keep";
  // Five fields mean there is no options field, so all three outputs keep what the caller put in.
  GetOptions("\t\t\t\tfive fields", tempo, stp, env);
  EXPECT_EQ(tempo, 99);
  EXPECT_EQ(stp, 5);
  EXPECT_EQ(env, "keep");

  // GetOptions finds "tempo=" even inside the label's value and reads 9, unlike GetNoteOption,
  // which compares whole keys. The missing stp is set to 0, while a missing env leaves the old
  // text.
  GetOptions(WithOptions("label=xtempo=9"), tempo, stp, env);
  EXPECT_EQ(tempo, 9);
  EXPECT_EQ(stp, 0);
  EXPECT_EQ(env, "keep");

  GetOptions(WithOptions("stp=12.5\\nenv=0 5 35 0 100 100 0\\ntempo=140"), tempo, stp, env);
  EXPECT_EQ(tempo, 140);
  EXPECT_EQ(stp, 12.5f);
  EXPECT_EQ(env, "0 5 35 0 100 100 0");

  EXPECT_TRUE(GetNoteTempo(WithOptions("tempo=88.5"), tempo));
  EXPECT_EQ(tempo, 88.5f);
  // Four tabs put this tempo in the fifth field, which is not searched.
  EXPECT_FALSE(GetNoteTempo("\t\t\t\ttempo=1", tempo));
}

// The whole options field is rewritten, so label=x is lost. Zero numbers and an empty envelope
// write no item; tempo gets two decimals, stp only the digits it needs.
TEST(NoteOptions, SetOptionsReplacesTheField) {
  std::string data = "1:2\t90\t\t\t\tlabel=x";
  SetOptions(data, 0, 0, "");
  EXPECT_EQ(data, "1:2\t90\t\t\t\t");
  SetOptions(data, 120, -2.5f, "0 5 35 0 100 100 0");
  EXPECT_EQ(data, "1:2\t90\t\t\t\ttempo=120.00\\nstp=-2.5\\nenv=0 5 35 0 100 100 0");
}

// Only the first item whose whole key is tempo is taken out, together with one separator; a second
// one stays in the rest.
TEST(NoteOptions, SplitTempoStringTakesTheTempoItemOut) {
  struct Case {
    const char* others;
    const char* tempo;
    const char* rest;
  } cases[] = {
      {"tempo=120", "120", ""},
      {"label=a\\ntempo=90.5", "90.5", "label=a"},  // the last item
      {"tempo=90\\nlabel=a", "90", "label=a"},      // the first item
      {"a=1\\ntempo=80\\nb=2\\ntempo=70", "80", "a=1\\nb=2\\ntempo=70"},
      {"xtempo=5\\nlabel=tempo=3", "", "xtempo=5\\nlabel=tempo=3"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Starting from "old" shows that the output is emptied when no tempo item exists.
    std::string others = c.others, tempo = "old";
    SplitTempoString(others, tempo);
    EXPECT_EQ(tempo, c.tempo) << c.others;
    EXPECT_EQ(others, c.rest) << c.others;
  }
}

TEST(NoteFields, PaddingAndFieldWriters) {
  EXPECT_EQ(JoinNoteData(SplitNoteData("")), "\t\t\t\t\t");
  EXPECT_EQ(SplitNoteData("a\tb\tc\td\te\tf\tg")[5], "f");
  std::string data;
  SetPreOverlap(data, 30.5f, -4);
  EXPECT_EQ(data, "30.5:-4\t\t\t\t\t");
  data = "1:2:150\tx";
  // The float 0.1f has to be written as "0.1", without the extra digits its exact value would
  // show.
  SetPreOverlap(data, 0.1f, 0);
  EXPECT_EQ(GetNoteDataField(data, kNoteTiming), "0.1:0");  // velocity dropped
  // Volume, modulation and flags go to the second, third and fifth fields; the fourth is left as
  // it was.
  SetVolumeModFlags(data, 120, -10, "g-5");
  EXPECT_EQ(data, "0.1:0\t120\t-10\t\tg-5\t");
  auto t = SplitNoteTiming("1::3:4");
  EXPECT_EQ(t[0], "1");
  EXPECT_EQ(t[1], "");
  EXPECT_EQ(t[2], "3");
}

// A flag's value is the optional sign and the digits after its letter. Only the first match is
// cut, so "B+10B2" leaves "B2", and an empty letter matches nothing.
TEST(Flags, ValueAndRemoval) {
  struct Case {
    const char* flags;
    const char* letter;
    const char* value;
    const char* cut;   // what RemoveFlag returns
    const char* rest;  // flags after RemoveFlag
  } cases[] = {
      {"g-5B50Y", "B", "50", "B50", "g-5Y"},  {"g-5B50Y", "g", "-5", "g-5", "B50Y"},
      {"g-5B50Y", "Y", "", "Y", "g-5B50"},    {"g-5B50Y", "", "", "", "g-5B50Y"},
      {"g-5B50Y", "Z", "", "", "g-5B50Y"},    {"B+10B2", "B", "+10", "B+10", "B2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFlagValue(c.flags, c.letter), c.value) << c.flags << " " << c.letter;
    std::string flags = c.flags;
    EXPECT_EQ(RemoveFlag(flags, c.letter), c.cut) << c.flags << " " << c.letter;
    EXPECT_EQ(flags, c.rest) << c.flags << " " << c.letter;
  }
}

// Flags split into the B part, the N part and the rest, with repeats of N and commas dropped. A B
// without digits becomes B0.
TEST(Flags, PartsSplitApplyAndDiff) {
  auto p = SplitFlags("g-5B50NY,N");
  EXPECT_EQ(p[0], "B50");
  EXPECT_EQ(p[1], "N");
  EXPECT_EQ(p[2], "g-5Y");
  p = SplitFlags("Bx");
  EXPECT_EQ(p[0], "B0");
  EXPECT_EQ(p[2], "x");

  // In a three-part text "*" keeps the note's own part and an empty part removes it, so N
  // disappears here.
  EXPECT_EQ(ApplyFlagParts("B10Ng3", "*,,*"), "B10g3");
  EXPECT_EQ(ApplyFlagParts("B10Ng3", "B20,*,*"), "B20Ng3");
  EXPECT_EQ(ApplyFlagParts("B10Ng3", "B5"), "B5");  // a flag text replaces every part

  // Accumulating over notes marks the parts that differ.
  std::string acc = "B10,N,g3";
  // The first note has no N, which turns the second part into "*"; the next has g4 instead of g3,
  // which marks the third. A marked part stays "*" even though the second note has N again.
  acc = DiffFlagParts(acc, "B10g3");
  acc = DiffFlagParts(acc, "B10Ng4");
  EXPECT_EQ(acc, "B10,*,*");
  // Only the B part is still common, so B99 becomes B10 and the note keeps its own Y.
  EXPECT_EQ(ApplyFlagParts("B99Y", acc), "B10Y");
}

// Surrounding blanks and the case of "r" do not matter, but a tab is not treated as a blank.
TEST(Lyrics, RestTest) {
  struct Case {
    const char* lyric;
    bool rest;
  } cases[] = {{"", true}, {" r ", true}, {"R", true}, {"\t", false}, {"あ", false}, {"RR", false}};
  for (const Case& c : cases) EXPECT_EQ(IsRestLyric(c.lyric), c.rest) << "[" << c.lyric << "]";
}

TEST(Sequence, InsertRemoveAndTempo) {
  NoteSequence s;
  s.Words = {"a", "b", "c"};
  s.Notes = {1, 2, 3};
  s.Lengs = {10, 20, 30};
  s.Datas = {"", WithOptions("tempo=90"), WithOptions("tempo=150")};
  // An index outside 0 to 2 gives the song tempo passed in, as does a first note without a tempo
  // option.
  EXPECT_EQ(GetTempo(s, 120, -1), 120);
  EXPECT_EQ(GetTempo(s, 120, 3), 120);
  EXPECT_EQ(GetTempo(s, 120, 0), 120);
  EXPECT_EQ(GetTempo(s, 120, 1), 90);
  EXPECT_EQ(GetTempo(s, 120, 2), 150);

  InsertEmptyNoteAt(1, s);  // the new slot copies the note that moves up
  EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "b", "c"}));
  EXPECT_EQ(s.Lengs, (std::vector<int32_t>{10, 20, 20, 30}));
  // An index past the end appends one blank note, with an empty lyric and length 0, instead of
  // leaving a gap up to 9.
  InsertEmptyNoteAt(9, s);
  EXPECT_EQ(s.NoteCount(), 5);
  EXPECT_EQ(s.Words[4], "");
  EXPECT_EQ(s.Lengs[4], 0);

  RemoveNoteAt(0, s);
  EXPECT_EQ(s.Notes, (std::vector<int32_t>{2, 2, 3, 0}));
  NoteSequence one;
  one.Words = {"x"};
  one.EqualizeArrays();
  RemoveNoteAt(0, one);  // a single note stays
  EXPECT_EQ(one.NoteCount(), 1);
}

}  // namespace
}  // namespace nesk
