#include "render/EnvelopeFit.h"

#include <cmath>
#include <vector>

#include "platform/numfmt.h"

namespace nesk {
namespace {

// Splits at every blank; an empty text has no items, consecutive blanks give
// empty items.
std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> items;
  if (s.empty()) return items;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(' ', start);
    items.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return items;
}

std::string IntText(double v) { return std::to_string(Floor(v)); }

// Shrinks the spans at the given item positions. p3 is always at index 2;
// clear lists the items emptied when the length is short (the eleven-item form).
void FitSpans(std::vector<std::string>& items, const std::vector<size_t>& spans, int32_t length,
              const std::vector<size_t>& clear) {
  double sum = 0;
  for (size_t i : spans) sum += Val(items[i]);
  const int64_t total = RoundHalfEven(sum);
  if (length >= total) return;
  auto set_short = [&](const std::string& p2, const std::string& p3) {
    items[0] = "0";
    items[1] = p2;
    items[2] = p3;
    for (size_t i : clear) items[i].clear();
  };
  if (length <= 10) {
    std::string half = IntText(length / 2.0);
    set_short(half, half);
  } else if (length <= 15) {
    set_short("5", "5");
  } else if (length <= 75) {
    set_short("5", IntText((length - 5) / 2.0));
  } else {
    const double excess = static_cast<double>(total - length);
    const double p3 = Val(items[2]);
    if (p3 > excess) {
      items[2] = FloatText(static_cast<float>(p3 - excess));
    } else {
      for (size_t i : spans) items[i] = IntText(static_cast<double>(length) * Val(items[i]) / total);
    }
  }
}

}  // namespace

void FitEnvelope(std::string& envelope, int32_t length) {
  std::vector<std::string> items = SplitBlanks(envelope);
  if (items.size() < 7) {
    std::string a = items.size() >= 1 && !items[0].empty() ? items[0] : "5";
    std::string b = items.size() >= 2 && !items[1].empty() ? items[1] : "35";
    items = {"0", a, b, "0", "100", "100", "0"};
  }
  if (items.size() == 7) {
    FitSpans(items, {0, 1, 2}, length, {});
  } else {
    items.resize(11);
    FitSpans(items, {0, 1, 2, 8, 9}, length, {8, 9, 10});
  }
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i];
  }
  size_t b = out.find_first_not_of(' ');
  size_t e = out.find_last_not_of(' ');
  envelope = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

void SetPitchTempo(std::string& pitch_list, float tempo) {
  size_t q = pitch_list.find('Q');
  if (q == std::string::npos) return;
  // The tempo is a single-precision value and is cut in single precision: a
  // tempo entered as 100.1 stays 100.1 (its double widening is 100.0999...).
  const float cut = std::floor(tempo * 100.0f) / 100.0f;
  std::string out = pitch_list.substr(0, q + 1) + FloatText(cut);
  size_t blank = pitch_list.find(' ');
  if (blank != std::string::npos) out += pitch_list.substr(blank);
  pitch_list = out;
}

}  // namespace nesk
