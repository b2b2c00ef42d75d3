#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tarnwick {

// The seven parameters the header block of a data file names, as their texts
// stand there. The thinning intervals are not in the header.
struct HeaderParameters {
    std::string corralradius;
    std::string diffcoef;
    std::string conc;
    std::string refillflux;
    std::string tmax;
    std::string tinc;
    std::string xtaldensity;
};

// Where a header block departs from the layout the writer gives it.
struct HeaderBlockProblem {
    int line = 0; // 1 to 11
    std::string reason;
};

// Reads the eleven-line header block at the start of a ProfileFile or
// AreaFile; text may hold the whole file or only its beginning. Every line
// must match the writer's layout, CR LF included, and every value must be
// numeric.
std::variant<HeaderParameters, HeaderBlockProblem> readHeaderBlock(std::string_view text);

} // namespace tarnwick
