// Plain GET downloads for the shell's commands, run on the calling (worker) thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "framework/result.h"

namespace shell {

struct HttpHead {
    int status = 0;
    std::optional<QByteArray> content_type;  // the raw header value, when present
    std::optional<qint64> length;            // the body length, when the response states it
};

// Bounds on one transfer, each with its own failure text: "Download too large (over 50 MiB)",
// "Download stalled (nothing received for 30 seconds)", "Download timed out (not finished
// within 2 minutes)".
struct TransferLimits {
    qint64 max_bytes = 0;                   // the body, whether stated or counted
    std::chrono::milliseconds stall{0};     // the longest wait for the next bytes, head included
    std::chrono::milliseconds deadline{0};  // the whole transfer
};

using HeadHandler = std::function<fw::Result<void>(const HttpHead&)>;
using ChunkHandler = std::function<fw::Result<void>(const QByteArray&)>;

// Sends a GET for `url` through the system proxies and waits for it in an event loop of its
// own. Redirects are followed between http and https only. `on_head` sees the final response's
// head once, then `on_chunk` the body: as it arrives when `chunk_size` is 0, otherwise in pieces
// of exactly `chunk_size` bytes but the last. A handler's failure ends the transfer with that
// failure; a transfer failure reads as "error sending request for url (...)" and the like; a
// limit reached ends it with that limit's text. A successful (2xx) head that states a length
// over the cap fails before `on_head`.
fw::Result<void> http_get(const QString& url, const TransferLimits& limits,
                          const HeadHandler& on_head, const ChunkHandler& on_chunk,
                          qint64 chunk_size = 0);

// A status code with its standard reason phrase, "404 Not Found"; a code without one reads
// "599 <unknown status code>".
QString status_line(int status);

}  // namespace shell
