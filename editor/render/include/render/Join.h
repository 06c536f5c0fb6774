// The last step of a render: the wave tool leaves the finished WAV as two
// parts beside the output, "<output>.whd" (the header) and "<output>.dat"
// (the samples); joining them gives the output file.
#pragma once
#include <string>

namespace nesk {

// The two part paths of an output.
std::string HeaderPartOf(const std::string& output);
std::string DataPartOf(const std::string& output);

// Joins the parts into output. The header is checked (a RIFF WAVE header
// whose last chunk is the data chunk, sizes agreeing with the data part; data
// bytes past what the header counts are the remains of an append that never
// finished and are left out) and the output is written atomically, so an old
// output stays whole until the new one replaces it. Both parts are deleted
// whatever the outcome. True when the output was written; otherwise error
// says why, in the user's language.
bool JoinWaveParts(const std::string& output, std::string* error = nullptr);

// Deletes both parts (those left by an earlier render that did not finish).
void DeleteWaveParts(const std::string& output);

}  // namespace nesk
