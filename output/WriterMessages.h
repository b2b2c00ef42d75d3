#pragma once

#include <cstdint>

namespace tarnwick {

namespace writer {
struct Reply;
}

// Hands the writer a batch on a file's socket, the file cut to cutTo first
// unless that is writer::noCut; false when the writer has gone.
bool sendBatch(int channel, std::uint64_t offset, std::uint64_t size, std::uint64_t cutTo);

// 1 for a reply, 0 when the writer closed the socket, -1 when none is there
// yet (without waiting only).
int receiveReply(int channel, writer::Reply &reply, bool wait = true);

} // namespace tarnwick
