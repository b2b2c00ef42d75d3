#pragma once

#include "model/InputFields.h"
#include "model/RunParameters.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick::cli {

// One swept parameter and its value texts, in the order they run.
struct GridAxis {
    const InputFieldFacts *field = nullptr;
    std::vector<std::string> values;
};

// "NAME=FROM:TO:STEP" (FROM, FROM + STEP, ... up to TO) or "NAME=a,b,c";
// or why the text cannot be taken.
std::variant<GridAxis, std::string> parseSweep(const std::string &text);

// The full grid of several axes; the last axis varies fastest.
class StudyGrid {
  public:
    explicit StudyGrid(std::vector<GridAxis> axes);

    std::size_t size() const { return size_; }
    const std::vector<GridAxis> &axes() const { return axes_; }
    // The base texts with the swept ones of run index set.
    FieldTexts fields(std::size_t index, const FieldTexts &base) const;
    // The run's folder name, from its swept values: "r10_tinc30".
    std::string runName(std::size_t index) const;

  private:
    std::vector<std::size_t> positions(std::size_t index) const;

    std::vector<GridAxis> axes_;
    std::size_t size_ = 1;
};

} // namespace tarnwick::cli
