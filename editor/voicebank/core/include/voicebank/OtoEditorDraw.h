// The entry editor's picture as a display list in twips: the regions of the
// entry, the zero line, the waveform with its pitch curve or the
// spectrogram, the overlap and pre-utterance lines and the time ruler; and
// the drag feedback (guide line and tip) drawn over it.
#pragma once
#include <string>

#include "canvas/DisplayList.h"
#include "voicebank/OtoEditor.h"
#include "voicebank/Spectrogram.h"

namespace nesk {

// spectrogram: the settings to draw it with, or null for the waveform.
canvas::DisplayList DrawOtoEditor(const OtoEditorModel& model, const SpectrogramSettings* spectrogram);
void DrawWaveform(const OtoEditorModel& model, canvas::DisplayList& out);
void DrawSpectrum(const OtoEditorModel& model, const SpectrogramSettings& settings, canvas::DisplayList& out);
// The guide at a dragged handle's marker and the tip beside the pointer.
canvas::DisplayList DrawDragFeedback(const OtoEditorModel& model, double markerX, double tipLeft, double tipTop,
                                     const std::string& tip);

}  // namespace nesk
