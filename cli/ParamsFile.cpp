/*
 * Fills the text fields of a run from one of two sources: a file of name = value lines, or the
 * header of a data file that an earlier run wrote. Both readers return nothing on success and a
 * finished message on failure. The first writes fields as it goes, so a refusal halfway leaves the
 * values of earlier lines set; the second touches them only after the file was read.
 */
#include "cli/ParamsFile.h"

#include "model/InputFields.h"
#include "output/DataFileReader.h"
#include "output/ParallelSweep.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace tarnwick::cli {
namespace {

// The result is a view into text, so it lives only as long as the caller's string. \r counts as
// blank, so lines ending in CR LF read like the others.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<std::string> readParamsFile(const std::string &fileName, FieldTexts &fields,
                                          ParamsOrigins *origins) {
    // A failed open need not set errno, and a value left from an earlier call would give a false
    // reason; 0 selects the general text below.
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
        // Only the first = splits the line, so a value may hold more of them: "a = b = c" gives
        // the name a and the value "b = c".
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            return where + "expected \"name = value\", found \"" + std::string(content) + "\"";
        const std::string_view name = trimmed(content.substr(0, equals));
        const InputFieldFacts *entry = findInputField(name);
        if (entry == nullptr)
            return where + "unknown parameter \"" + std::string(name) +
                   "\"; the names are corralradius, diffcoef, conc, refillflux, tinc, tmax, "
                   "xtaldensity, savetheta and savetime";
        // A name given twice keeps its last value, and "tmax =" sets an empty text; no value is
        // judged here.
        fields.*entry->text = std::string(trimmed(content.substr(equals + 1)));
        if (origins != nullptr)
            (*origins)[static_cast<std::size_t>(entry->field)] =
                fileName + ":" + std::to_string(number);
    }
    // getline ends the loop both at the end of the file and on a read error; bad() tells them
    // apart.
    if (in.bad())
        return fileName + ": cannot be read";
    return std::nullopt;
}

std::optional<std::string> readFromDataFile(const std::string &fileName, FieldTexts &fields) {
    // Read whole, as strictly as the results window reads it: a header is
    // only taken from a file that is all the writer's.
    const auto problem = [](const DataFileError &error) {
        std::string where = error.fileName;
        if (error.line > 0)
            where += ":" + std::to_string(error.line);
        return where + ": " + error.reason;
    };
    DataFileHeader header;
    if (dataFileKind(fileName) == DataFileKind::area) {
        DataFileRead<AreaData> read = readAreaFile(fileName, CutFiles::accept);
        if (!read.data)
            return problem(read.error);
        if (read.data->cutBytes)
            std::cerr << "tarnwick-run: " << fileName << ": " << cutNote(*read.data) << '\n';
        header = read.data->header;
    } else {
        // Also the reading that says why a file is neither.
        DataFileRead<ProfileData> read =
            readProfileFile(fileName, sweepThreads(), CutFiles::accept);
        if (!read.data)
            return problem(read.error);
        // A run killed with its writer still has its header.
        if (read.data->cut)
            std::cerr << "tarnwick-run: " << fileName << ": " << cutNote(*read.data) << '\n';
        header = read.data->header;
    }
    // savetheta and savetime are not taken from the header, so they keep what they had.
    fields.corralradius = header.corralradius;
    fields.diffcoef = header.diffcoef;
    fields.conc = header.conc;
    fields.refillflux = header.refillflux;
    fields.tinc = header.tinc;
    fields.tmax = header.tmax;
    fields.xtaldensity = header.xtaldensity;
    return std::nullopt;
}

} // namespace tarnwick::cli
