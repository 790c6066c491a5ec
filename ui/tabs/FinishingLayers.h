// The layer selection of the finishing preview picture: the state record turned into the ordered list of layers
// the picture paints, a chain of small steps that each add one row of a constant table (FinishingLayerTables.h),
// add nothing, or fail. The order of the steps is the drawing order.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/controls/BitmapCtrl.h"
#include "ui/tabs/FinishingState.h"

namespace Qvui {

// Appends the layers of the state to layers; false when the chosen view or the last icon step fails (a failed
// view adds no icons). rkq: the printer's own page-description language, which alone shows the subsets and
// order layers of a booklet. No setting is read.
bool SelectFinishingLayers(const FinishingState& state, bool rkq, std::vector<CBitmapLayer>* layers);

// How many table indices the selection has computed past the end of their table since the process started. A
// step whose index falls outside its table adds nothing; any count but 0 is a fault of the tables or the digits.
uint64_t FinishingIndexFaults();

}  // namespace Qvui
