#pragma once

#include "model/OffsetSweep.h"
#include "model/RunParameters.h"
#include "output/PlatformServices.h"

namespace tarnwick {

// Writes the two tab-separated data files of a run: ProfileFile while the
// sweep runs (fed through the observer hooks), AreaFile after it completed.
// (Interface to be completed by the data-file writer.)
class RunDataFiles;

} // namespace tarnwick
