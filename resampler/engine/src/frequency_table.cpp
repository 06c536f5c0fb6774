/*
 * Supplies the per-frame pitch and amplitude table of a sample, keeping it on disk next to the
 * sample so that later runs can skip the analysis. load_freq_table drives the rest: it tries the
 * binary .frq file, then the text .frt file, and runs analyse_f0 when neither gives a usable
 * table. A table read from disk must parse completely and then pass table_fits against the
 * sample's length. Converted and newly analysed tables are saved as .frq, while .frt is written
 * only when the flags ask for it.
 */
#include "resampler/frequency_table.h"

#include <cmath>
#include <cstring>

#include "resampler/f0_analysis.h"
#include "resampler/file_path.h"
#include "resampler/flags.h"
#include "resampler/text_number.h"

namespace resampler {
namespace {

constexpr char kFrqMagic[] = "FREQ0003";
constexpr char kFrtTitle[] = "frequencies list Ver0.03";
// Header layout: magic at 0, frame step at 8, average at 12, 16 zero bytes at 20, record count at
// 36. read_frq and write_frq must agree on these offsets.
constexpr size_t kFrqHeader = 40;
// One record is two doubles, frequency first and then amplitude.
constexpr size_t kFrqRecord = 16;

std::string table_name(std::string_view sample_path, const char* extension) {
  std::string name(sample_path);
  name += extension;
  const std::string joined = std::string(".wav") + extension;
  // Only the dot before "wav" changes: "a.wav" becomes "a.wav.frq", the match is at 1, and the
  // result is "a_wav.frq". The match is case-sensitive, so "a.WAV" gives "a.WAV.frq".
  if (size_t pos = name.find(joined); pos != std::string::npos) name[pos] = '_';
  return name;
}

void put_bytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
void put_i32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  // Shifting an unsigned value fixes the byte order as little-endian whatever the host's own order
  // is.
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}
void put_f64(std::vector<uint8_t>& out, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}
int32_t get_i32(const uint8_t* p) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(p[k]) << (8 * k);
  return static_cast<int32_t>(u);
}
// Built byte by byte because the doubles in the header start at offset 12, which is not aligned
// for a double.
double get_f64(const uint8_t* p) {
  uint64_t u = 0;
  for (int k = 0; k < 8; ++k) u |= static_cast<uint64_t>(p[k]) << (8 * k);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void report_write_failure(const std::string& name) {
  std::fprintf(stderr, "frequency table could not be written: %s\n", name.c_str());
}

}  // namespace

std::string frq_file_name(std::string_view sample_path) { return table_name(sample_path, ".frq"); }
std::string frt_file_name(std::string_view sample_path) { return table_name(sample_path, ".frt"); }

std::optional<FreqTable> read_frq(std::string_view sample_path) {
  auto bytes = read_whole_file(frq_file_name(sample_path));
  if (!bytes || bytes->size() < kFrqHeader) return std::nullopt;
  const uint8_t* p = bytes->data();
  if (std::memcmp(p, kFrqMagic, 8) != 0 || get_i32(p + 8) != kFrameSize) return std::nullopt;
  const int32_t length = get_i32(p + 36);
  // Dividing the remaining size, instead of multiplying the untrusted count, cannot overflow. A
  // 72-byte file has 32 bytes after the header, room for 2 records, so a count of 3 is refused;
  // surplus bytes at the end are accepted.
  if (length <= 0 || (bytes->size() - kFrqHeader) / kFrqRecord < static_cast<size_t>(length))
    return std::nullopt;
  FreqTable table;
  table.average = get_f64(p + 12);
  table.freq.resize(static_cast<size_t>(length));
  table.amp.resize(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    table.freq[i] = get_f64(p + kFrqHeader + kFrqRecord * i);
    table.amp[i] = get_f64(p + kFrqHeader + kFrqRecord * i + 8);
  }
  return table;
}

bool write_frq(std::string_view sample_path, const FreqTable& table) {
  std::vector<uint8_t> out;
  out.reserve(kFrqHeader + kFrqRecord * table.freq.size());
  put_bytes(out, kFrqMagic, 8);
  put_i32(out, kFrameSize);
  put_f64(out, table.average);
  out.insert(out.end(), 16, 0);
  put_i32(out, table.frames());
  for (int32_t i = 0; i < table.frames(); ++i) {
    put_f64(out, table.freq[i]);
    // A table with fewer amplitudes than frequencies is padded with zeros, so each record is
    // complete.
    put_f64(out, i < static_cast<int32_t>(table.amp.size()) ? table.amp[i] : 0.0);
  }
  return write_file_atomic(frq_file_name(sample_path), out.data(), out.size());
}

std::optional<FreqTable> read_frt(std::string_view sample_path) {
  auto bytes = read_whole_file(frt_file_name(sample_path));
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  size_t pos = 0;
  auto next_line = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    // May end up one past the text's size after an unterminated last line; the check at the top
    // then ends the reading.
    pos = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  };
  std::string_view line;
  if (!next_line(line) || !starts_with(line, kFrtTitle)) return std::nullopt;
  FreqTable table;
  int32_t step = 0, length = 0;
  // The header runs up to the first blank line. Its entries may come in any order, and unknown
  // ones are skipped.
  while (next_line(line) && !line.empty()) {
    if (starts_with(line, "freq_avg: ")) {
      // An unreadable average becomes 0, which table_fits later rejects.
      table.average = scan_number(line.substr(10)).value_or(0.0);
    } else if (starts_with(line, "step: ")) {
      step = scan_integer(line.substr(6)).value_or(0);
    } else if (starts_with(line, "length: ")) {
      length = scan_integer(line.substr(8)).value_or(0);
    }
  }
  if (step != kFrameSize || length <= 0) return std::nullopt;
  // Every frame needs its line: a table with missing or unreadable frames is
  // not used (the sample then gets a new table).
  for (int32_t i = 0; i < length; ++i) {
    if (!next_line(line)) return std::nullopt;
    size_t used = 0;
    // The amplitude comes first here, the reverse of the binary record. The used count tells where
    // the scan for the frequency resumes.
    auto amplitude = scan_number(line, &used);
    if (!amplitude) return std::nullopt;
    auto frequency = scan_number(line.substr(used));
    if (!frequency) return std::nullopt;
    table.amp.push_back(*amplitude);
    table.freq.push_back(*frequency);
  }
  return table;
}

bool write_frt(std::string_view sample_path, const FreqTable& table, const PitchGrid& grid) {
  std::string out;
  out += kFrtTitle;
  out += "\r\n";
  out += "freq_avg: " + format_fixed(table.average, 5) + "Hz (" +
         freq_to_note_name(grid, table.average) + ")\r\n";
  out += "step: " + std::to_string(kFrameSize) + "\r\n";
  out += "length: " + std::to_string(table.frames()) + "\r\n";
  out += "\r\n";
  for (int32_t i = 0; i < table.frames(); ++i) {
    const double amp = i < static_cast<int32_t>(table.amp.size()) ? table.amp[i] : 0.0;
    // The unit and note name are for people; read_frt takes just the two numbers from each line.
    out += format_fixed(amp, 5) + "\t" + format_fixed(table.freq[i], 5) + "Hz\t(" +
           freq_to_note_name(grid, table.freq[i]) + ")\r\n";
  }
  return write_file_atomic(frt_file_name(sample_path), out.data(), out.size());
}

bool table_fits(const FreqTable& table, int32_t frame_count) {
  // One entry per started step plus a closing one at exact multiples: lengths from 0 to kFrameSize
  // - 1 want 1 entry, and kFrameSize wants 2. Negative lengths count as 0.
  const int64_t wanted = static_cast<int64_t>(frame_count > 0 ? frame_count : 0) / kFrameSize + 1;
  if (table.frames() != wanted || table.amp.size() != table.freq.size()) return false;
  if (!(std::isfinite(table.average) && table.average > 0.0)) return false;
  for (size_t i = 0; i < table.freq.size(); ++i) {
    // A frequency must be above zero, whereas an amplitude of exactly zero passes.
    if (!(std::isfinite(table.freq[i]) && table.freq[i] > 0.0)) return false;
    if (!(std::isfinite(table.amp[i]) && table.amp[i] >= 0.0)) return false;
  }
  return true;
}

std::optional<FreqTable> load_freq_table(std::string_view sample_path, std::string_view flags,
                                         const SampleView& sample, const PitchGrid& grid,
                                         progress_callback_t callback, std::FILE* log) {
  const TableFlags asked = table_flags(flags);
  std::optional<FreqTable> table = read_frq(sample_path);
  if (table && !table_fits(*table, sample.frame_count)) table.reset();
  if (!table) {
    table = read_frt(sample_path);
    if (table && !table_fits(*table, sample.frame_count)) table.reset();
    // The text form is used once: from now on the binary one is read.
    if (table && !write_frq(sample_path, *table)) report_write_failure(frq_file_name(sample_path));
  }
  // Dropping the loaded table forces the analysis below, whose result then replaces the .frq file.
  if (table && asked.rebuild) table.reset();
  if (!table) {
    if (log) std::fputs("周波数表作成中\n", log);
    F0Input input;
    input.samples = sample.samples;
    input.frame_count = sample.frame_count;
    input.rate = sample.rate;
    input.channels = sample.channels;
    input.grid = &grid;
    input.fft_route = asked.fft_route;
    input.log = log;
    auto result = analyse_f0(input, callback);
    if (!result) return std::nullopt;
    table.emplace();
    table->freq = std::move(result->freq);
    table->amp = std::move(result->amp);
    table->average = result->average;
    // A failed save is only reported; the job goes on with the table in memory.
    if (!write_frq(sample_path, *table)) report_write_failure(frq_file_name(sample_path));
  }
  if (asked.write_text && !write_frt(sample_path, *table, grid))
    report_write_failure(frt_file_name(sample_path));
  // Repeats the last frame once, giving the caller one entry more than table_fits wants. This has
  // to stay after the writes: a saved table with the extra entry would fail the count check on the
  // next load.
  table->freq.push_back(table->freq.back());
  table->amp.push_back(table->amp.back());
  return table;
}

}  // namespace resampler
