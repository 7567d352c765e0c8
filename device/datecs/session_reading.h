#pragma once
// How the serial and the TCP session read an answer: chunks of at most 64
// bytes, a time slice per read (the time left; 50 ms once bytes came and no
// completion predicate is in use; 1000 ms once bytes came while keep-alive
// counting is on), the predicate tried after every chunk, and the deadline
// moved to the latest SYN plus the response time, up to the keep-alive cap.
// Shared by serial_session.cpp and tcp_session.cpp; not for other callers.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "device/datecs/device_io.h"

namespace zlv::device::datecs::detail {

inline std::int32_t elapsedSince(std::int64_t startMs) {
    const std::int64_t d = deviceLinkSteadyMs() - startMs;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, 0, INT32_MAX));
}

// The report fields both sessions fill from a read, by name.
template <class Report, class Options>
class AnswerReading {
public:
    AnswerReading(const Options& options, Report& report, std::int64_t exchangeStart)
        : o_(options),
          report_(report),
          start_(exchangeStart),
          base_(std::max(1, options.responseTimeoutMs)),
          cap_(std::max(base_, options.extendedWaitLimitMs)),
          keepAlive_(static_cast<bool>(options.keepAliveCounter) && cap_ > base_),
          usePredicate_(options.useCompletionPredicate && static_cast<bool>(options.completionPredicate)),
          deadline_(exchangeStart + base_) {}

    // Call when the request is written, just before the first read.
    void begin() { readStart_ = deviceLinkSteadyMs(); }

    bool full() const { return static_cast<std::int32_t>(received_.size()) >= o_.maxResponseBytes; }
    bool gotBytes() const { return !received_.empty(); }
    bool usesPredicate() const { return usePredicate_; }
    std::int64_t leftMs() const { return deadline_ - deviceLinkSteadyMs(); }
    std::vector<std::uint8_t>& buffer() { return received_; }

    std::int32_t sliceMs(std::int64_t left) const {
        std::int64_t slice = left;
        if (gotBytes() && !usePredicate_) {
            slice = std::min<std::int64_t>(left, 50);
        } else if (gotBytes() && keepAlive_) {
            slice = std::min<std::int64_t>(left, 1000);
        }
        return static_cast<std::int32_t>(std::max<std::int64_t>(1, slice));
    }
    std::int32_t chunkBytes() const {
        return std::min(64, o_.maxResponseBytes - static_cast<std::int32_t>(received_.size()));
    }

    // After a read that appended bytes (the buffer held `before` bytes):
    // true when reading stops (a complete frame, or the keep-alive count
    // reached its limit).
    bool afterBytes(std::size_t before) {
        if (before == 0) report_.firstByteDurationMs = elapsedSince(readStart_);
        if (usePredicate_ && o_.completionPredicate(received_)) {
            report_.responseFrameComplete = true;
            report_.responseFrameCompleteDurationMs = elapsedSince(readStart_);
            completedAt_ = deviceLinkSteadyMs();
            return true;
        }
        if (!keepAlive_) return false;
        const std::int32_t count = o_.keepAliveCounter(received_);
        if (count <= report_.keepAliveFrameCount) return false;
        const std::int32_t elapsed = elapsedSince(start_);
        for (std::int32_t i = report_.keepAliveFrameCount; i < count; ++i)
            report_.keepAliveElapsedMs.push_back(elapsed);
        report_.keepAliveFrameCount = count;
        if (count <= largestCount_) return false;
        largestCount_ = count;
        deadline_ = start_ + std::min<std::int64_t>(static_cast<std::int64_t>(elapsed) + base_, cap_);
        return o_.maxKeepAliveFrames > 0 && count >= o_.maxKeepAliveFrames;
    }

    // The end of reading: the last completion check, the keep-alive verdict
    // and the bytes into the report.
    void finish() {
        if (!report_.responseFrameComplete && gotBytes()) {
            report_.responseFrameCompleteDurationMs = elapsedSince(readStart_);
            if (usePredicate_ && o_.completionPredicate(received_)) {
                report_.responseFrameComplete = true;
                completedAt_ = deviceLinkSteadyMs();
            }
        }
        report_.keepAliveTimedOut = !report_.responseFrameComplete && report_.keepAliveFrameCount > 0;
        report_.bytesRead = static_cast<std::int32_t>(received_.size());
        report_.readOk = gotBytes();
        report_.rxBytes = std::move(received_);
    }

    // Milliseconds from completion to now; 0 when the frame never completed.
    std::int32_t sinceCompletionMs() const {
        return report_.responseFrameComplete ? static_cast<std::int32_t>(deviceLinkSteadyMs() - completedAt_) : 0;
    }

private:
    const Options& o_;
    Report& report_;
    std::int64_t start_;
    std::int32_t base_;
    std::int32_t cap_;
    bool keepAlive_;
    bool usePredicate_;
    std::int64_t deadline_;
    std::int64_t readStart_ = 0;
    std::int64_t completedAt_ = 0;
    std::int32_t largestCount_ = 0;
    std::vector<std::uint8_t> received_;
};

}  // namespace zlv::device::datecs::detail
