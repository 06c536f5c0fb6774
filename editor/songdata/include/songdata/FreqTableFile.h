// The editor's reader and writer of a sample's binary frequency table
// (".frq": a 40-byte header, then frequency and amplitude of each frame as
// little-endian 64-bit floats). All functions take the sample's path; the
// table's name is derived from it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

struct FrqHeader {
  std::array<char, 8> magic{{'F', 'R', 'E', 'Q', '0', '0', '0', '3'}};
  int32_t step = 256;
  double freq_avg = 0;
  std::array<uint8_t, 8> reserved1{};  // kept as read, written back unchanged
  std::array<uint8_t, 8> reserved2{};
  int32_t length = 0;  // number of frames
};

// The table of sample path p: p + ".frq" with every ".wav.frq" made
// "_wav.frq" (a.wav -> a_wav.frq, a.aiff -> a.aiff.frq, a.WAV -> a.WAV.frq).
std::string FrqFileName(std::string_view samplePath);

// Reads the table of a sample: the header, and 2 * length values (frequency
// of frame i at 2i, amplitude at 2i + 1). False, with the values untouched,
// when there is no table, its length is outside 1..4095 or the file is
// shorter than the header and the frames it announces.
bool ReadFrqFile(FrqHeader& header, std::vector<double>& values, std::string_view samplePath);

// Writes the header as held and every value. An existing table is kept first
// as the backup (the table name with ".frq" replaced by ".bak"), and the new
// table replaces it only once complete. False when the name is unusable or
// the file cannot be written.
bool WriteFrqFile(const FrqHeader& header, const std::vector<double>& values,
                  std::string_view samplePath);

}  // namespace nesk
