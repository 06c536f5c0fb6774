// A mode-2 pitch curve held as numbers: each item reads and is written
// exactly as the text the curve stands for.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/numfmt.h"
#include "songdata/Mode2Pitch.h"

namespace nesk {

namespace {

// Whole numbers below 10^15 are written with all their digits, which read
// back as the same number.
bool PlainWhole(double v) { return v == std::trunc(v) && std::fabs(v) < 1e15; }

// DoubleText of v.
void AppendNumber(std::string& out, double v) {
  if (v == 0) {
    out += '0';
  } else if (PlainWhole(v)) {
    PitchCurve::AppendWhole(out, static_cast<int64_t>(v));
  } else {
    out += DoubleText(v);
  }
}

// FloatText of a tempo; a song holds few tempos, so the last one's text is
// kept.
const std::string& TempoText(float tempo) {
  thread_local float last = 0;
  thread_local std::string text = FloatText(0);
  if (std::memcmp(&tempo, &last, sizeof tempo) != 0) {
    last = tempo;
    text = FloatText(tempo);
  }
  return text;
}

}  // namespace

void PitchCurve::AppendWhole(std::string& out, int64_t v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

PitchCurve PitchCurve::FromText(std::string_view text) {
  PitchCurve c;
  if (text.empty()) return c;
  for (size_t start = 0;;) {
    const size_t at = text.find(' ', start);
    const std::string_view item = text.substr(start, at == std::string_view::npos ? at : at - start);
    if (item.empty()) {
      c.items.push_back({});
    } else {
      c.items.push_back({Item::kText, 0, static_cast<int64_t>(c.texts.size())});
      c.texts.emplace_back(item);
    }
    if (at == std::string_view::npos) return c;
    start = at + 1;
  }
}

double PitchCurve::Read(size_t k) const {
  const Item& it = items[k];
  switch (it.kind) {
    case Item::kEmpty:
      return 0;
    case Item::kWhole:
      return static_cast<double>(it.whole);
    case Item::kText:
      return Val(texts[static_cast<size_t>(it.whole)]);
    case Item::kNumber:
      break;
  }
  if (it.number == 0) return 0;
  if (PlainWhole(it.number)) return it.number;
  return Val(DoubleText(it.number));
}

void PitchCurve::Tag(float t) {
  items[0] = {Item::kNumber, Read(0), 0};
  tagged = true;
  tempo = t;
}

std::string PitchCurve::Text() const {
  std::string out;
  out.reserve(items.size() * 5 + 8);
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += ' ';
    const Item& it = items[k];
    switch (it.kind) {
      case Item::kEmpty:
        break;
      case Item::kNumber:
        AppendNumber(out, it.number);
        break;
      case Item::kWhole:
        AppendWhole(out, it.whole);
        break;
      case Item::kText:
        out += texts[static_cast<size_t>(it.whole)];
        break;
    }
    if (k == 0 && tagged) {
      out += 'Q';
      out += TempoText(tempo);
    }
  }
  return out;
}

}  // namespace nesk
