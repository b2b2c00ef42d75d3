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

// Sleeps until the child ends, passing a stop signal on to it once; false
// when the child cannot be waited for.
bool awaitChild(pid_t child, int &status) {
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (ended >= 0) {
        pollfd watched[2] = {{ended, POLLIN, 0}, {stopSignalNotification(), POLLIN, 0}};
        for (;;) {
            if (poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (watched[0].revents != 0)
                break;
            if (watched[1].revents != 0) {
                kill(child, stopSignal());
                watched[1].fd = -1;
            }
        }
        close(ended);
    }
    // Without a pidfd the child still hears Ctrl+C through the terminal.
    for (;;) {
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
    outcome.status = RunStatus::failed;

    std::vector<std::string> arguments = {"tarnwick-run", "--quiet", "--json"};
    for (const FieldName &f : fieldNames)
        arguments.push_back(std::string("--") + f.name + "=" + request.typed.*f.text);
    arguments.push_back("--profile=" + request.profilePath);
    arguments.push_back("--area=" + request.areaPath);
    arguments.push_back("--threads=" + std::to_string(request.threads));
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::string outPath = scratchPrefix + ".stdout";
    const std::string errPath = scratchPrefix + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.message = "/proc/self/exe: " + std::string(std::strerror(spawned));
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
    case 128 + SIGINT:
    case 128 + SIGTERM:
        outcome.status = RunStatus::aborted;
        outcome.caption = "Calculation Aborted";
        return outcome;
    default:
        outcome.message =
            err.empty() ? "a run failed with status " + std::to_string(WEXITSTATUS(status)) : err;
        return outcome;
    }
    const nlohmann::json result = nlohmann::json::parse(out, nullptr, false);
    if (!result.is_object() || !result.contains("txtmostprob")) {
        outcome.message = "a run's results could not be read";
        return outcome;
    }
    outcome.status = RunStatus::completed;
    outcome.results = {result.value("txtmostprob", ""), result.value("txtmarea", ""),
                       result.value("txtm2prob", ""), result.value("txtm2area", "")};
    outcome.caption = result.value("caption", "");
    return outcome;
}

} // namespace tarnwick::cli
