// Text transformations applied to every sung note before it reaches the
// tools: fitting the envelope into the note's sounding length, and writing
// the tempo in effect into the header of its pitch-bend list.
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

// Shrinks the spans of an envelope text ("p1 p2 p3 v1 v2 v3 v4" or the
// eleven-item form "... ovl p4 p5 v5") so that they fit into `length` ms.
void FitEnvelope(std::string& envelope, int32_t length);

// Replaces the tempo after the first "Q" of a pitch-bend list by the given
// tempo, cut to two decimals. A list without "Q" is left unchanged.
void SetPitchTempo(std::string& pitch_list, float tempo);

}  // namespace nesk
