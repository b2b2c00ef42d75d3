#pragma once

#include "output/DataFileLines.h"
#include "output/DataFileReader.h"

namespace tarnwick::datafile {

// ProfileFile from its header on. The sections are gathered line by line and
// read on up to `threads` threads; the first fault in the file's order is
// the one reported, as if they had been read one after the other.
// With cutShort, a file that ends after a whole section and before its run's
// end is taken as it is, from xoffset 0 on.
ProfileData readProfileSections(LineSource &in, int threads, bool cutShort = false);

} // namespace tarnwick::datafile
