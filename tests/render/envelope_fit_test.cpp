/*
 * Table-driven checks of two functions that rewrite a text in place: one shortens an envelope's
 * spans to a note's length, the other swaps the tempo inside a pitch list. Each case compares the
 * whole resulting string, so spacing and number format count too.
 */
#include <gtest/gtest.h>

#include "render/EnvelopeFit.h"

namespace nesk {
namespace {

TEST(FitEnvelope, FitsSpansIntoTheSoundingLength) {
  struct Case { const char* env; int32_t length; const char* out; };
  // Missing items are filled from 0 5 35 0 100 100 0. Scaled spans lose their fraction: 50+50+5 is
  // 105, so at length 100 each is multiplied by 100/105, giving 47 47 4. With 20 20 10 and 30 30
  // after the %, the total is 110; the final 50 is not scaled.
  const Case cases[] = {
      {"", 500, "0 5 35 0 100 100 0"},
      {"10 20", 500, "0 10 20 0 100 100 0"},
      {"10", 500, "0 10 35 0 100 100 0"},
      {"0 5 35 0 100 100 0", 30, "0 5 12 0 100 100 0"},
      {"0 5 35 0 100 100 0", 12, "0 5 5 0 100 100 0"},
      {"0 5 35 0 100 100 0", 7, "0 3 3 0 100 100 0"},
      {"0 5 35 0 100 100 0", 40, "0 5 35 0 100 100 0"},  // length equal to the total
      {"10 20 80 0 100 100 0", 100, "10 20 70 0 100 100 0"},
      {"50 50 5 0 100 100 0", 100, "47 47 4 0 100 100 0"},
      {"0 5 35 0 100 100 0 % 10 10 50", 50, "0 5 22 0 100 100 0 %"},
      {"20 20 10 0 100 100 0 % 30 30 50", 100, "18 18 9 0 100 100 0 % 27 27 50"},
      {"0 5 35 0 100 100 0 % 10 10 50", 500, "0 5 35 0 100 100 0 % 10 10 50"},
      {"0 5 35 0 100 100 0 5", 500, "0 5 35 0 100 100 0 5"},  // padded to eleven, blanks trimmed
      {"0 5 35 0 100 100 0 % 10 10 50 9 9", 500, "0 5 35 0 100 100 0 % 10 10 50"},
  };
  for (const auto& c : cases) {
    std::string env = c.env;
    FitEnvelope(env, c.length);
    EXPECT_EQ(env, c.out) << "(" << c.env << ", " << c.length << ")";
  }
}

TEST(SetPitchTempo, ReplacesTheTempoAfterTheFirstQ) {
  struct Case { const char* list; float tempo; const char* out; };
  // Digits past the second decimal are cut, not rounded: 95.555 gives 95.55. Without a Q the list
  // stays unchanged.
  const Case cases[] = {
      {"5Q120 3 2", 95.555f, "5Q95.55 3 2"},
      {"5Q120", 150.f, "5Q150"},
      {"5 3 2", 150.f, "5 3 2"},
      {"", 120.f, ""},
      {"Q1 2", 87.5f, "Q87.5 2"},
      {"5Q120 3 2", 100.1f, "5Q100.1 3 2"},  // 100.1 x 100 is 10010 in single precision
  };
  for (const auto& c : cases) {
    std::string list = c.list;
    SetPitchTempo(list, c.tempo);
    EXPECT_EQ(list, c.out) << c.list;
  }
}

}  // namespace
}  // namespace nesk
