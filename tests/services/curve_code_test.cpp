#include <gtest/gtest.h>

#include "services/CurveCode.h"
#include "services/EditorSettings.h"

namespace nesk {
namespace {

TEST(CurveCode, Values) {
  struct Case { int32_t v; const char* code; int16_t back; };
  for (auto c : {Case{0, "AA", 0}, Case{1, "AB", 1}, Case{64, "BA", 64}, Case{2047, "f/", 2047},
                 Case{2048, "f/", 2047}, Case{5000, "f/", 2047}, Case{-1, "//", -1},
                 Case{-2048, "gA", -2048}, Case{-3000, "gA", -2048}, Case{-64, "/A", -64}}) {
    EXPECT_EQ(EncodePitchValue(c.v), c.code) << c.v;
    EXPECT_EQ(DecodePitchValue(c.code), c.back) << c.code;
  }
  EXPECT_EQ(DecodePitchValue("A?"), -1);  // outside the alphabet: index -1
  EXPECT_EQ(DecodePitchValue("Aa"), 26);  // case-sensitive
}

TEST(CurveCode, Lists) {
  struct Case { const char* values; const char* codes; };
  for (auto c : {Case{"1.5 -1.5", "AC//"}, Case{"", ""}, Case{"0 0 0 5 5 7 7", "AAAAAAAFAFAHAH"},
                 Case{"2.5 -2.5 0.49", "AD/+AA"},  // halves round up
                 Case{"1  2", "ABAAAC"}, Case{" 3", "AAAD"}, Case{"x 9999 -9999", "AAf/gA"}}) {
    EXPECT_EQ(EncodePitchList(c.values), c.codes) << c.values;
  }
  EXPECT_EQ(DecodePitchList("AC//"), "2 -1");
  EXPECT_EQ(DecodePitchList(""), "");
}

TEST(CurveCode, Runs) {
  struct Case { const char* plain; const char* compressed; };
  for (auto c : {Case{"AAAAAAAFAFAHAH", "AA#2#AFAFAH#1#"}, Case{"", ""}, Case{"AB", "AB"},
                 Case{"ABAB", "AB#1#"}, Case{"ABABAB", "AB#2#"}, Case{"ABACAC", "ABAC#1#"},
                 Case{"AAAAAAAAAAAB", "AA#4#AB"}}) {
    EXPECT_EQ(CompressRuns(c.plain), c.compressed) << c.plain;
    EXPECT_EQ(ExpandRuns(c.compressed), c.plain) << c.compressed;
  }
  EXPECT_EQ(ExpandRuns("AB#3"), "ABABABAB");     // no closing "#": its copies, then the end
  EXPECT_EQ(ExpandRuns("AB#2AC"), "ABABAB");
  EXPECT_EQ(ExpandRuns("AB#x#AC"), "ABAC");      // a count that is not a number adds nothing
  EXPECT_EQ(ExpandRuns("#2#AB"), "AB");          // nothing before the marker to copy
  EXPECT_EQ(ExpandRuns("ABA"), "AB");            // a single last character is not a code
  EXPECT_EQ(ExpandRuns("AB#99999999999#").size(), 2u * (1u << 20)) << "hostile counts stay bounded";
}

TEST(CurveCode, HostileRunsEndAtOnce) {
  // A run marker with no code before it, or a count past what a double counts
  // one by one, expands to nothing more and returns straight away.
  for (const char* text : {"#99999999999999999#", "#931616616##", "#99999999999999999999999#AB"})
    EXPECT_LE(ExpandRuns(text).size(), 2u) << text;
  EXPECT_EQ(ExpandRuns("AB#99999999999999999999#AC").size(), 2u * (1u << 20) + 2u);
  std::string many = "AB";
  for (int k = 0; k < 1000; ++k) many += "#99999999#AC";
  EXPECT_EQ(ExpandRuns(many).size() / 2, (1u << 20) + 1000u) << "the cap holds across many runs";
  EXPECT_EQ(DecodePitchLine("!1 #99999999999999999#"), "Q1");
}

TEST(CurveCode, Lines) {
  ResetEditorSettings();
  struct Case { const char* plain; const char* encoded; };
  for (auto c : {Case{"5Q120 1 2", "!120 AFABAC"}, Case{"0Q120 0 0", "!120 AA#2#"},
                 Case{"1.4Q92.5 -1 -1 -1 -1", "!92.5 AB//#3#"}, Case{"-3Q 2", "! /9AC"}}) {
    EXPECT_EQ(EncodePitchLine(c.plain), c.encoded) << c.plain;
  }
  struct Back { const char* encoded; const char* plain; };
  for (auto c : {Back{"!120 AA#2#", "0Q120 0 0"}, Back{"!120 AB", "1Q120"}, Back{"!92.5 AB//#3#", "1Q92.5 -1 -1 -1 -1"},
                 Back{"!7 ", "Q7"}}) {
    EXPECT_EQ(DecodePitchLine(c.encoded), c.plain) << c.encoded;
  }
  // Texts that are not pitch lines pass both ways.
  for (const char* t : {"1 2 3", "5Q120", "Q 1 2", "! AB", "", "!120", "12 AB"}) {
    EXPECT_EQ(EncodePitchLine(t), t) << t;
    EXPECT_EQ(DecodePitchLine(t), t) << t;
  }
  EditorSettings().EncPitchDatas = false;
  EXPECT_EQ(EncodePitchLine("5Q120 1 2"), "5Q120 1 2");
  EXPECT_EQ(DecodePitchLine("!120 AFABAC"), "5Q120 1 2");
  ResetEditorSettings();
}

}  // namespace
}  // namespace nesk
