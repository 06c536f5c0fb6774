// Small frequency tables for the tests.
#pragma once
#include <string>
#include <vector>

#include "songdata/FreqTableFile.h"

namespace nesk::tables_test {

// A table of `frames` frames: s quiet unvoiced frames, c loud unvoiced ones,
// v loud voiced ones (200 Hz), then quiet unvoiced ones to the end.
inline std::vector<double> ShapedTable(int s, int c, int v, int frames) {
  std::vector<double> values;
  for (int k = 0; k < frames; ++k) {
    const bool loud = k >= s && k < s + c + v;
    const bool voiced = k >= s + c && k < s + c + v;
    values.push_back(voiced ? 200.0 : 55.0);
    values.push_back(loud ? 1000.0 : 0.0);
  }
  return values;
}

inline bool WriteTable(const std::string& samplePath, const std::vector<double>& values, double average = 220.0) {
  FrqHeader h;
  h.freq_avg = average;
  h.length = static_cast<int32_t>(values.size() / 2);
  return WriteFrqFile(h, values, samplePath);
}

}  // namespace nesk::tables_test
