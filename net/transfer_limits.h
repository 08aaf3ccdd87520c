#pragma once

namespace vesta::net {

// How long a transfer may wait on the other end before it gives up, so that a dead or stalled
// server never holds the window for ever, while a slow but live transfer of a big file is never
// cut: there is no limit on the whole.
struct TransferLimits {
    // A reachable server answers a connection in well under a second, even across the
    // internet; ten seconds covers a slow link and bounds the wait for an address that never
    // answers.
    int connectTimeoutSeconds = 10;
    // A transfer that moves fewer bytes than this each second, on average over stallSeconds,
    // has stalled. The slowest live link still moves around a thousand bytes a second (a
    // 9600-baud modem); a peer that dribbles a few bytes a second is holding the window, not
    // sending a file, and a limit of one byte a second would never catch it.
    int stallBytesPerSecond = 100;
    // Also the longest silence allowed between a command and the server's reply.
    int stallSeconds = 60;
};

} // namespace vesta::net
