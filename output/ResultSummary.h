#pragma once

#include "model/GrowthTables.h"

#include <string>

namespace tarnwick {

struct ResultSummary {
    int bestOffset = 0;          // offset of the largest final area, nm
    double bestArea = 0;         // finalArea[bestOffset], nm^2
    int bestWeightedOffset = 0;  // offset of the most probable annulus, nm
    double bestWeightedArea = 0; // weightedArea[bestWeightedOffset], nm^3
};

// Fills weightedArea from finalArea and finds both maxima; needs one offset at least.
ResultSummary summariseResults(const IndexedTable &finalArea, IndexedTable &weightedArea);

// The four texts of the result fields, in the order the window sets them.
struct ResultTexts {
    std::string txtmostprob;
    std::string txtmarea;
    std::string txtm2prob;
    std::string txtm2area;
};

ResultTexts resultTexts(const ResultSummary &summary);

} // namespace tarnwick
