#pragma once

#include "scenemixer/passes/simpledraw.h"
#include "scenemixer/scenegraph/playareaeditor.h"

/// Draws what the play-area nodes asked of the editor in this frame, on the floor that is being
/// set up: the dots around their centre, the drawn outline or the round play area with its centre,
/// the floor-height handle and the points at which the cameras found the floor. Appends line
/// batches in standing space; `flSeconds` moves the hues of the outline and of the handle's rings.
void AppendPlayAreaEditorLines(const PlayAreaEditorParams& editor,
                               const vr::HmdMatrix34_t& xfStandingFromPlayArea, double flSeconds,
                               std::vector<CSimpleDraw::Batch_t>& batches);
