#pragma once

#include "model/RunParameters.h"

#include <array>
#include <optional>
#include <string>

namespace tarnwick::cli {

// Sets fields from a parameter file: one "name = value" a line with the
// names of the nine fields; blank lines and lines starting with # are
// skipped. Returns why the file cannot be used ("FILE:LINE: reason"), or
// nothing when every line was taken.
// origins, when given, gets "FILE:LINE" for every parameter set, by the
// order of the fields.
using ParamsOrigins = std::array<std::string, 9>;
std::optional<std::string> readParamsFile(const std::string &fileName, FieldTexts &fields,
                                          ParamsOrigins *origins = nullptr);

// Sets the seven header parameters from an earlier run's ProfileFile or
// AreaFile, which must read as the writer wrote it; the same kind of answer.
std::optional<std::string> readFromDataFile(const std::string &fileName, FieldTexts &fields);

} // namespace tarnwick::cli
