/*
 * Turns the pitch and bend arguments of a job into a target frequency and a table of frequencies
 * along the note. The target comes first, then the plan, which fixes the step between bend points
 * and their number, and last the table, which needs both. Unusable texts fall back to neutral
 * values, the source's own pitch or no bend, rather than failing.
 */
#include "resampler/bend.h"

#include <cmath>

#include "resampler/curve_code.h"
#include "resampler/text_number.h"

namespace resampler {
namespace {

std::string_view arg(int argc, const char* const* argv, int index) {
  if (argv == nullptr || index >= argc || argv[index] == nullptr) return {};
  return argv[index];
}

// Whole steps in the length plus one, so 1000 samples at step 256 give 3 + 1 = 4. The cap at 2^30
// keeps the later split + 1 inside 32 bits.
int32_t split_for(int64_t length, int32_t step) {
  if (length < 0) length = 0;
  const int64_t split = length / step + 1;
  return split > (int64_t{1} << 30) ? (int32_t{1} << 30) : static_cast<int32_t>(split);
}

}  // namespace

TargetPitch resolve_target_pitch(const PitchGrid& grid, std::string_view pitch_percent,
                                 int32_t tenths, double average) {
  TargetPitch result;
  // A source with no measured pitch has no ratio to the target, so it counts as 100 percent.
  auto percent_of = [&](double target) {
    return average > 0.0 ? target * 100.0 / average : 100.0;
  };
  if (!pitch_percent.empty() && pitch_percent[0] == 'n') {
    // A step outside the grid counts like a missing one: the source's own pitch.
    auto step = scan_integer(pitch_percent.substr(1));
    if (step && *step >= 1 && *step <= kLastGridStep) {
      result.frequency = grid.freq[*step];
      result.percent = percent_of(result.frequency);
    } else {
      result.frequency = average;
      result.percent = 100.0;
    }
    return result;
  }
  // 0 means the text is no usable note name, and it is then read as a percentage.
  if (double f = note_name_to_freq(grid, pitch_percent, tenths); f != 0.0) {
    result.frequency = f;
    result.percent = percent_of(f);
    result.from_note_name = true;
    return result;
  }
  const double percent = scan_number(pitch_percent).value_or(100.0);
  // Zero would give a frequency of 0 Hz, so it is treated as 100 percent.
  if (percent != 0.0) {
    result.percent = percent;
    result.frequency = percent * average / 100.0;
  } else {
    result.percent = 100.0;
    result.frequency = average;
  }
  return result;
}

BendPlan choose_bend_mode(int argc, const char* const* argv, int32_t out_len, int64_t used_end) {
  BendPlan plan;
  // Without bend data the points are spaced over the source up to used_end, not over the output
  // length.
  if (argc < 14) {
    plan.mode = BendMode::legacy;
    plan.step = 256;
    plan.split = split_for(used_end, 256);
    return plan;
  }
  const std::string_view head = arg(argc, argv, 12);
  // P and Q count anywhere in the head, with P winning when both occur; '!' counts only as the
  // first character.
  if (head.find('P') != std::string_view::npos) {
    plan.mode = BendMode::p;
    plan.step = 256;
    plan.split = split_for(out_len, plan.step);
    plan.message = "P split=" + std::to_string(plan.split) + "\n";
  } else if (size_t q = head.find('Q'); q != std::string_view::npos) {
    plan.mode = BendMode::q;
    plan.step = tempo_step(scan_number(head.substr(q + 1)).value_or(0.0));
    plan.split = split_for(out_len, plan.step);
    plan.message = "Q split=" + std::to_string(plan.split) + " step=" + std::to_string(plan.step) + "\n";
  } else if (!head.empty() && head[0] == '!') {
    plan.mode = BendMode::encoded;
    plan.step = tempo_step(scan_number(head.substr(1)).value_or(0.0));
    plan.split = split_for(out_len, plan.step);
  } else {
    plan.mode = BendMode::legacy;
    plan.step = 256;
    plan.split = split_for(used_end, 256);
    plan.message = " split=" + std::to_string(plan.split) + "\n";
  }
  return plan;
}

std::vector<double> build_bend_table(const BendPlan& plan, int argc, const char* const* argv,
                                     double target) {
  const int32_t entries = plan.split + 1;
  // Entries that no argument reaches keep the target, which means no bend.
  std::vector<double> table(static_cast<size_t>(entries), target);
  if (plan.mode == BendMode::encoded) {
    std::vector<int32_t> cents(static_cast<size_t>(entries), 0);
    const std::string text(arg(argc, argv, 13));
    decode_curve(text.c_str(), cents.data(), entries);
    for (int32_t i = 0; i < entries; ++i)
      table[i] = target * std::pow(2.0, cents[i] / 1200.0);
    return table;
  }
  for (int32_t i = 0; i < entries; ++i) {
    // Entry 0 reads the head itself; one such as "Q120" does not start with a number and so gives
    // 0 cents.
    const int index = 12 + i;
    if (index >= argc) break;
    const double cents = scan_number(arg(argc, argv, index)).value_or(0.0);
    table[i] = target * std::pow(2.0, cents / 1200.0);
  }
  return table;
}

}  // namespace resampler
