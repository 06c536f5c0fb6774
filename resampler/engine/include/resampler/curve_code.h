#pragma once
// Decoding of CurveCode texts (values -2048..2047 as two base64 characters,
// "#count#" repeating the previous value) and the tempo-derived curve step.

#include <cstdint>

namespace resampler {

// 0..63 for A-Z, a-z, 0-9, "+", "/"; 0 for any other character.
int32_t decode_b64_char(char c);

// Decodes `text` into values[0 .. n-1] (entries not reached keep what the
// caller put there). Returns the text's length; 0 for a null text.
int32_t decode_curve(const char* text, int32_t* values, int32_t n);

// One 96th of a beat at `tempo` beats per minute, in output samples:
// trunc(0.625 / tempo * 44100 + 0.5); 256 when the tempo is not above 0.
// Never below 1 (very fast tempos) and never beyond the 32-bit range.
int32_t tempo_step(double tempo);

}  // namespace resampler
