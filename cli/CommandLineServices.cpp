#include "cli/CommandLineServices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace tarnwick::cli {
namespace {

// The name the save dialog starts from; the writer asks again while it sees it.
constexpr const char *unnamedDataFile = "*.dat";

// Opens the file for writing without emptying it, and removes it again when
// the test alone created it: the writer creates it for real a moment later.
void checkCreatable(const std::string &fileName) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(fileName, ignored);
    errno = 0;
    std::FILE *file = std::fopen(fileName.c_str(), "ab");
    if (file == nullptr)
        throw DataFileError{fileName, errno != 0 ? std::strerror(errno) : "cannot be created"};
    std::fclose(file);
    if (!existed)
        std::filesystem::remove(fileName, ignored);
}

} // namespace

CommandLineServices::CommandLineServices(std::vector<std::string> fileNames)
    : fileNames_(std::move(fileNames)) {}

void CommandLineServices::showMessage(const std::string &text) {
    reported_ = text;
}

std::string CommandLineServices::showSaveDialog(const std::string &filter,
                                                const std::string &fileName) {
    (void)filter, (void)fileName;
    if (!reported_.empty())
        throw DataFileError{current_, reported_};
    if (next_ >= fileNames_.size())
        throw DataFileError{current_, "no further data file was named"};
    current_ = fileNames_[next_++];
    checkCreatable(current_);
    // The same file under a name the writer does not take for "unnamed".
    if (current_ == unnamedDataFile)
        return std::string("./") + unnamedDataFile;
    return current_;
}

void CommandLineServices::setBusyPointer(bool busy) {
    (void)busy;
}

CalendarDate CommandLineServices::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace tarnwick::cli
