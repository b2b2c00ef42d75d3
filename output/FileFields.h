#pragma once

#include "model/RunParameters.h"
#include "output/DataFileReader.h"

#include <optional>
#include <string>

namespace tarnwick {

// The input texts that repeat the run of a data file: the seven parameters
// of its header, and the two thinning intervals as the layout of its tables
// implies them. An interval is empty when the files cannot tell it: no
// ProfileFile for the directions, or a layout no whole interval makes (a
// direction interval typed with a fraction).
struct FileFields {
    FieldTexts texts; // savetheta and savetime empty when not implied
    bool saveThetaKnown = false;
    bool saveTimeKnown = false;
    // The AreaFile's last row is the run's last step, whose areas the
    // result fields summarise; not so when the time interval skips it.
    bool lastAreaRowIsFinal = false;
};

// Either file may be missing; with both, their headers must be the same run's
// (the date aside) and the intervals must agree with both layouts.
std::optional<FileFields> fileFields(const ProfileData *profile, const AreaData *area);

} // namespace tarnwick
