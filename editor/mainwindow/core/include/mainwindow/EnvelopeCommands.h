// The envelope and correction commands of the main window's selection.
#pragma once
#include <cstdint>
#include <string>

#include "render/CrossFade.h"
#include "songdata/NoteSequence.h"

namespace nesk {

class MainWindowModel;

// first = the lower, last = the higher selection end limited to the last
// note; false when that leaves no note.
bool SelectionRange(const NoteSequence& song, int32_t& first, int32_t& last);

// The cross-fade envelopes of every pair (i - 1, i) with i in the selection
// and i >= 1, as one step.
void ApplyCrossFadeEnvelopes(MainWindowModel& m, CrossFadeForm form);
// The selection's envelopes set to the DefaultEnv setting (empty: removed).
void ResetEnvelopes(MainWindowModel& m);
// The envelope dialog of the one selected note.
void EditEnvelopeOfNote(MainWindowModel& m);
// Writes the envelope and the timing of one note: every "env=" item becomes
// "env=" env (an empty item when env is empty), appended when there was none
// and env is not empty; field 0 becomes pre ":" ovl, with ":" velocity when
// velocity is not empty.
void ApplyEnvelopeEdit(std::string& data, const std::string& env, const std::string& pre,
                       const std::string& ovl, const std::string& velocity = {});

// Writes into note i the pre-utterance, overlap, start point and envelope
// the render would use at tempo T (T > 0); true when the note changed.
bool CorrectNoteParams(NoteSequence& song, int32_t i, float T);
// The parameter correction of the selection, as one step; redraws always.
void CorrectSelectionParams(MainWindowModel& m);

// Moves the start point of each selected note (from the second note of the
// song on) to where its cached render lines up best with the previous
// note's, as one step; asks whether the range's caches go.
void OptimizeCrossFades(MainWindowModel& m);
// Sets each selected note's pre-utterance and overlap to the voice bank's,
// scaled by the sample's average frequency over the note's, as one step.
void CorrectForStretch(MainWindowModel& m);

// Whether two records of a note differ in more than the envelope, the one
// thing only the wave tool reads: then the note's cached render is stale.
bool ChangesRender(const std::string& before, const std::string& after);

}  // namespace nesk
