// The envelope editor's model: the envelope text of one note (p1 p2 p3 v1
// v2 v3 v4, optionally "%" p4 p5 v5) and the note's own pre-utterance and
// overlap held as twelve field texts, the graph with its five handles in
// client twips, dragging a handle (one step per gesture), and the buttons.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "canvas/DisplayList.h"

namespace nesk {

// Field params (txtParam index).
enum EnvSlot : int {
  kEnvP1 = 0, kEnvP2, kEnvP3, kEnvV1, kEnvV2, kEnvV3, kEnvV4, kEnvPre, kEnvOvl, kEnvP4, kEnvP5, kEnvV5,
};
constexpr int kEnvSlotCount = 12;
inline constexpr const char* kDefaultEnvelope = "0 5 35 0 100 100 0";

// A point in client twips.
struct TwipPoint {
  double x = 0, y = 0;
};

// The graph as the last redraw laid it out.
struct EnvelopeGraph {
  bool usable = false;  // a positive span and room for the scales
  double baseY = 0, rightX = 0, xScale = 0, yScale = 0;
  double preX = 0, ovlX = 0;   // the vertical pre-utterance and overlap lines
  double hundredY = 0;         // the pink 100 % line
  // Handles 0..4 (tooltips p1, p2, p3, p4, p5): their left/top corners.
  std::array<TwipPoint, 5> handle{};
  // The polyline through the handle centres, from the start to the end of the span.
  std::array<TwipPoint, 7> line{};
};

class EnvelopeModel {
 public:
  static constexpr double kHandleSize = 75;

  // Fills the fields; false (no dialog) when length is 0.
  bool Open(float tempo, int32_t length, const std::string& env, const std::string& pre,
            const std::string& ovl, float pre0, float ovl0, float pre1, float ovl1);
  // What OK writes back.
  void Finish(std::string& env, std::string& pre, std::string& ovl) const;

  std::array<std::string, kEnvSlotCount> params;
  float lengthMs = 0;
  int32_t pre0 = 0, ovl0 = 0, pre1 = 0, ovl1 = 0;
  bool related = true;  // "連動"

  // A field's text changed: a non-empty text becomes the decimal text of its
  // leading number; the graph follows.
  void FieldChanged(int slot, const std::string& text);
  void GenPressed();        // "原音値"
  void FifthPointPressed(); // "e"
  void ResetPressed();      // "リセット"
  void NormalizePressed();  // "正規化"

  // Graph.
  double clientWidth = 7200, clientHeight = 2400;
  void Resize(double width, double height);
  const EnvelopeGraph& Graph() const { return graph_; }
  // The graph in client twips: the white field, the guide lines, the
  // envelope and its handles.
  canvas::DisplayList Draw() const;
  // The handle under a client position, or -1.
  int HitHandle(double x, double y) const;
  // A drag of a handle: press at a client position on it, moves, release.
  void Press(double x, double y);
  void Move(double x, double y);
  void Release();
  void Abort();
  int dragging() const { return drag_; }

 private:
  void Redraw();
  double Number(int slot) const;
  void SetField(int slot, double value);

  EnvelopeGraph graph_;
  int drag_ = -1;
  double grabX_ = 0, grabY_ = 0;
  bool override_ = false;
  TwipPoint overridePos_;
  std::array<std::string, kEnvSlotCount> before_;
};

}  // namespace nesk
