// Note-pair operations that smooth the join of two adjacent notes, where the
// wave tool lays the start of the second note's render over the end of the
// first one's. Both work on the song arrays in place; recording the change,
// deleting cached renders and redrawing are left to the calling command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nesk {

// Sample positions are counted at this rate, whatever rate the cached files
// have.
constexpr double kCrossFadeRate = 44100.0;
// Overlaps shorter than this (ms) are left alone.
constexpr float kMinCrossFadeOverlap = 10.0f;

// Compares the cached renders of notes i and i + 1 over the second note's
// overlap and moves note i + 1's start point (its stp option) by up to one
// pitch period so that the two waves line up best. tempo is the tempo in
// force at note i. True when both renders were read and the overlap is long
// enough (whether or not stp changed); false, with nothing changed, when i is
// not the first note of a pair, a render is missing or unreadable, the
// overlap is under 10 ms or the tempo is not positive. Only the parts of the
// renders that exist are compared.
bool OptimizeCrossFade(const std::string& cacheFolder, double tempo, int32_t i,
                       const std::vector<std::string>& Words, const std::vector<int32_t>& Notes,
                       const std::vector<int32_t>& Lengs, std::vector<std::string>& Datas);

// The two shapes SetCrossFadeEnvelope writes.
enum class CrossFadeForm {
  // The first note fades out over its p3 and the second fades in over its p2.
  P2P3,
  // The first note's envelope gains the overlap item and p4 spans the
  // overlap; the second note's p1 spans it.
  P1P4,
};

// Rewrites the env options of notes i and i + 1 so that the first fades out
// and the second fades in over the second note's overlap. Nothing changes
// when i is not the first note of a pair, either note is a rest, or the
// overlap is under 10 ms. An absent envelope counts as the default one; one
// of fewer than seven items is first read as the render reads it (0, its
// first item, its second item, 0, 100, 100, 0).
void SetCrossFadeEnvelope(int32_t i, const std::vector<std::string>& Words,
                          const std::vector<int32_t>& Notes, std::vector<std::string>& Datas,
                          CrossFadeForm form = CrossFadeForm::P2P3);

}  // namespace nesk
