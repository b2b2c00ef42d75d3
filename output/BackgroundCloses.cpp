/*
 * Keeps a list, guarded by one mutex, of files whose writer is still finishing, and lets callers
 * wait for one file or for all of them. rememberBackgroundClose adds an entry; both await
 * functions go through awaitCloses, which looks at every entry, drops those done and blocks on the
 * chosen ones only after the lock is released. The list belongs to one process id, so a forked
 * child starts with an empty one.
 */
#include "output/BackgroundCloses.h"

#include "output/WriterMessages.h"
#include "output/WriterProtocol.h"

#include <mutex>
#include <vector>

#include <unistd.h>

namespace tarnwick {
namespace {

struct BackgroundClose {
    dev_t device;
    ino_t inode;
    int channel;
};
std::mutex backgroundMutex;
std::vector<BackgroundClose> backgroundCloses;
pid_t backgroundOwner = 0;

// Waits for the closes chosen by which (or only takes back those done).
template <class Which> void awaitCloses(Which which) {
    std::vector<BackgroundClose> waiting;
    {
        std::lock_guard lock(backgroundMutex);
        if (backgroundOwner != ::getpid()) {
            backgroundCloses.clear(); // a fork()'s copy: the parent's closes
            backgroundOwner = ::getpid();
        }
        // The predicate acts as well as chooses: it takes the replies already there, closes
        // finished channels and moves matching entries to waiting, which then has the only record
        // of their descriptors.
        std::erase_if(backgroundCloses, [&](const BackgroundClose &closing) {
            writer::Reply reply{};
            int got = 0;
            bool done = false;
            while (!done && (got = receiveReply(closing.channel, reply, false)) == 1)
                done =
                    reply.stage == writer::Stage::unlocked || reply.stage == writer::Stage::closed;
            // A result of 0 counts as done, like a final reply; a result other than 0 or 1 leaves
            // the entry pending.
            done = done || got == 0;
            if (done)
                ::close(closing.channel);
            else if (which(closing))
                waiting.push_back(closing);
            return done || which(closing);
        });
    }
    for (const BackgroundClose &closing : waiting) {
        writer::Reply reply{};
        while (receiveReply(closing.channel, reply) == 1 &&
               reply.stage != writer::Stage::unlocked && reply.stage != writer::Stage::closed) {
        }
        ::close(closing.channel);
    }
}

} // namespace

void rememberBackgroundClose(dev_t device, ino_t inode, int channel) {
    std::lock_guard lock(backgroundMutex);
    if (backgroundOwner != ::getpid()) {
        backgroundCloses.clear();
        backgroundOwner = ::getpid();
    }
    backgroundCloses.push_back({device, inode, channel});
}

void awaitBackgroundCloseOf(dev_t device, ino_t inode) {
    awaitCloses(
        [&](const auto &closing) { return closing.device == device && closing.inode == inode; });
}

void awaitEveryBackgroundClose() {
    awaitCloses([](const auto &) { return true; });
}

} // namespace tarnwick
