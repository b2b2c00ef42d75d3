/*
 * Runs a calculation by starting this same program again with the request turned into command line
 * options, and turns the child's exit back into a SingleRunOutcome. The child's output goes to two
 * scratch files, read once it has ended, so no pipe has to be drained while waiting. The wait also
 * watches for a stop signal and forwards it to the child's process group. The exit status then
 * decides between refused, aborted, failed and completed, and the JSON on standard output is
 * parsed for a zero exit alone.
 */
#include "cli/ChildRun.h"

#include "cli/FieldNames.h"
#include "cli/StopSignals.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarnwick::cli {
namespace {

std::string contentsOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The child's one message, without the program's name and the line end.
std::string messageOf(std::string text) {
    constexpr std::string_view prefix = "tarnwick-run: ";
    if (text.rfind(prefix, 0) == 0)
        text.erase(0, prefix.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The program's own file, so that the runs show as tarnwick-run in ps
// rather than as "exe"; /proc/self/exe when it cannot be told.
const std::string &programFile() {
    static const std::string file = [] {
        char buffer[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from the returned length; an
        // error gives -1 and thus an empty string.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        std::string resolved(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
        // Linux appends " (deleted)" to the link's text once the program's file is unlinked, as
        // when it is replaced during a study. That path no longer opens, but /proc/self/exe still
        // leads to the running program.
        if (resolved.empty() || resolved.find(" (deleted)") != std::string::npos)
            return std::string("/proc/self/exe");
        return resolved;
    }();
    return file;
}

bool isStopSignal(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

// Sleeps until the child ends, passing a stop signal on to it once; false
// when the child cannot be waited for.
bool awaitChild(pid_t child, int &status) {
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (ended >= 0) {
        // The pidfd becomes readable when the child ends, so one poll without a timeout covers
        // both events.
        pollfd watched[2] = {{ended, POLLIN, 0}, {stopSignalNotification(), POLLIN, 0}};
        for (;;) {
            if (poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Tested before the stop signal, so that nothing is sent to a child already known to
            // have ended.
            if (watched[0].revents != 0)
                break;
            if (watched[1].revents != 0) {
                kill(-child, stopSignal()); // the run's process group
                // poll skips an entry with a negative descriptor, so the signal is sent once and a
                // notification that stays readable cannot make the loop spin.
                watched[1].fd = -1;
            }
        }
        close(ended);
    }
    // Without a pidfd the child still hears Ctrl+C through the terminal.
    for (;;) {
        // The pidfd only tells that the child has ended; waitpid collects its status and releases
        // the process entry.
        if (waitpid(child, &status, 0) == child)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

SingleRunOutcome runInChildProcess(const SingleRunRequest &request,
                                   const std::string &scratchPrefix) {
    SingleRunOutcome outcome;
    outcome.normalised = normalisedFields(request.typed);
    // Failure is the starting point, so the early returns below that set just a message report a
    // failed run.
    outcome.status = RunStatus::failed;

    std::vector<std::string> arguments = {"tarnwick-run", "--quiet", "--json"};
    for (const FieldName &f : fieldNames)
        arguments.push_back(std::string("--") + f.name + "=" + request.typed.*f.text);
    arguments.push_back("--profile=" + request.profilePath);
    arguments.push_back("--area=" + request.areaPath);
    arguments.push_back("--threads=" + std::to_string(request.threads));
    if (request.assumeFits)
        arguments.push_back("--yes");
    if (!request.netcdfPath.empty())
        arguments.push_back("--netcdf=" + request.netcdfPath);
    // The run ends with this process, however this one ends.
    arguments.push_back("--parent-pid=" + std::to_string(getpid()));
    // These pointers lead into the strings of arguments, which must neither grow nor change until
    // posix_spawn has returned. The null pointer ends the list.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::string outPath = scratchPrefix + ".stdout";
    const std::string errPath = scratchPrefix + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Names of this study alone, never a link put in their place.
    constexpr int scratchFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), scratchFlags, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), scratchFlags, 0600);
    // A group of its own: the terminal's Ctrl+C reaches this process alone,
    // which passes it on to every run and waits for their files.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own process id its group id, which is why awaitChild can signal
    // the group as -child.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, programFile().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror is given spawned and not errno.
    if (spawned != 0) {
        outcome.message = programFile() + ": " + std::string(std::strerror(spawned));
        unlink(outPath.c_str());
        unlink(errPath.c_str());
        return outcome;
    }

    int status = 0;
    if (!awaitChild(child, status)) {
        outcome.message = "waiting for a run: " + std::string(std::strerror(errno));
        return outcome;
    }
    const std::string out = contentsOf(outPath);
    const std::string err = messageOf(contentsOf(errPath));
    unlink(outPath.c_str());
    unlink(errPath.c_str());

    // A stop can show in two ways: the child is killed by the signal, handled here, or it catches
    // the signal and exits with 128 plus its number, handled in the switch. Both count as aborted.
    if (WIFSIGNALED(status) && isStopSignal(WTERMSIG(status))) {
        outcome.status = RunStatus::aborted;
        outcome.caption = "Calculation Aborted";
        return outcome;
    }
    if (!WIFEXITED(status)) {
        outcome.message = "a run ended by signal " + std::to_string(WTERMSIG(status));
        return outcome;
    }
    switch (WEXITSTATUS(status)) {
    case 0:
        break;
    case 2:
        outcome.status = RunStatus::refused;
        outcome.message = err;
        return outcome;
    // With Linux's numbers these are 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
    case 128 + SIGINT:
    case 128 + SIGTERM:
    case 128 + SIGHUP:
        outcome.status = RunStatus::aborted;
        outcome.caption = "Calculation Aborted";
        return outcome;
    default:
        outcome.message =
            err.empty() ? "a run failed with status " + std::to_string(WEXITSTATUS(status)) : err;
        return outcome;
    }
    // With exceptions turned off, empty or broken text gives a discarded value, which is not an
    // object and so fails the next test.
    const nlohmann::json result = nlohmann::json::parse(out, nullptr, false);
    if (!result.is_object() || !result.contains("txtmostprob")) {
        outcome.message = "a run's results could not be read";
        return outcome;
    }
    outcome.status = RunStatus::completed;
    outcome.results = {result.value("txtmostprob", ""), result.value("txtmarea", ""),
                       result.value("txtm2prob", ""), result.value("txtm2area", "")};
    outcome.caption = result.value("caption", "");
    // The type of each default decides how the number is read: 0 gives an int for the offsets, 0.0
    // a double, so an area keeps its fraction. A key that is absent gives the default.
    outcome.summary = {
        result.value("xoffset_largest_area", 0), result.value("largest_area_nm2", 0.0),
        result.value("xoffset_most_probable", 0), result.value("weighted_area_nm3", 0.0)};
    return outcome;
}

} // namespace tarnwick::cli
