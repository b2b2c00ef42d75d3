/*
 * Exchanges fixed-size messages over a sequenced-packet socket: one call carries a whole message,
 * so neither function resumes a partial one, and another length counts as the writer gone.
 */
#include "output/WriterMessages.h"

#include "output/WriterProtocol.h"

#include <cerrno>

#include <sys/socket.h>

namespace tarnwick {

bool sendBatch(int channel, std::uint64_t offset, std::uint64_t size, std::uint64_t cutTo) {
    const writer::Batch batch{offset, size, cutTo};
    for (;;) {
        // With MSG_NOSIGNAL a closed peer gives EPIPE, not a SIGPIPE that could end the program.
        const ssize_t n = ::send(channel, &batch, sizeof batch, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == sizeof batch;
    }
}

int receiveReply(int channel, writer::Reply &reply, bool wait) {
    for (;;) {
        const ssize_t n = ::recv(channel, &reply, sizeof reply, wait ? 0 : MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -1;
        return n == sizeof reply ? 1 : 0;
    }
}

} // namespace tarnwick
