#pragma once

namespace vesta::net {

// How long a transfer waits on the other end before it gives up. A dead or stalled server never
// holds the window for ever; a slow but live transfer is never cut, as the whole has no limit.
struct TransferLimits {
    // The longest wait for a connection. Reachable servers answer in well under a second; ten
    // covers a slow link.
    int connectTimeoutSeconds = 10;
    // Fewer bytes a second than this, on average over stallSeconds, is a stall. The slowest live
    // link (a 9600-baud modem) moves about a thousand; a peer dribbling a few is holding the
    // window, and a limit of one would never catch it.
    int stallBytesPerSecond = 100;
    // The stretch the stall rate is averaged over, in seconds. Also the longest silence allowed
    // between a command and the server's reply.
    int stallSeconds = 60;
};

} // namespace vesta::net
