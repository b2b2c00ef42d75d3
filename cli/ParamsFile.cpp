#include "cli/ParamsFile.h"

#include "cli/FieldNames.h"
#include "output/HeaderBlock.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <variant>

namespace tarnwick::cli {
namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<std::string> readParamsFile(const std::string &fileName, FieldTexts &fields) {
    errno = 0;
    std::ifstream in(fileName);
    if (!in)
        return fileName + ": " + (errno != 0 ? std::strerror(errno) : "cannot be read");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            return where + "expected \"name = value\", found \"" + std::string(content) + "\"";
        const std::string_view name = trimmed(content.substr(0, equals));
        const FieldName *entry = findField(name);
        if (entry == nullptr)
            return where + "unknown parameter \"" + std::string(name) +
                   "\"; the names are corralradius, diffcoef, conc, refillflux, tinc, tmax, "
                   "xtaldensity, savetheta and savetime";
        fields.*entry->text = std::string(trimmed(content.substr(equals + 1)));
    }
    if (in.bad())
        return fileName + ": cannot be read";
    return std::nullopt;
}

std::optional<std::string> readFromDataFile(const std::string &fileName, FieldTexts &fields) {
    errno = 0;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return fileName + ": " + (errno != 0 ? std::strerror(errno) : "cannot be read");
    // The header block is eleven short lines; a data file may be gigabytes.
    std::string start(4096, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    const auto header = readHeaderBlock(start);
    if (const auto *problem = std::get_if<HeaderBlockProblem>(&header))
        return fileName + ":" + std::to_string(problem->line) + ": " + problem->reason;
    const auto &p = std::get<HeaderParameters>(header);
    fields.corralradius = p.corralradius;
    fields.diffcoef = p.diffcoef;
    fields.conc = p.conc;
    fields.refillflux = p.refillflux;
    fields.tinc = p.tinc;
    fields.tmax = p.tmax;
    fields.xtaldensity = p.xtaldensity;
    return std::nullopt;
}

} // namespace tarnwick::cli
