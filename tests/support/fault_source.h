#pragma once
// A media source that wraps another and misbehaves on purpose, the way a
// host's own source, a network share or a failing drive can.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "api/media_source.h"

struct SourceFaults {
    // Byte N cannot be read: a read that would cross it stops short before
    // it, and a read starting at or beyond it returns readFailure. A seek back
    // below N reads normally again, as around a bad sector.
    int64_t failReadAt = -1;
    int readFailure = -1;  // a negative error, or 0 for an end that comes early
    // > 0: the failure at failReadAt lasts this long from the first failed
    // read, then reading goes on, as on a share that comes back.
    int failForMs = 0;
    // > 0: only this many reads fail at failReadAt, then reading goes on, as
    // a non-blocking socket's "try again" (-11, EAGAIN) does.
    int failTimes = 0;
    int maxRead = 0;       // > 0: no read delivers more than this many bytes
    int overReport = 0;    // a read that delivers bytes reports this many more
    bool failSeeks = false;     // every seek returns -1 and moves nothing
    std::optional<int64_t> reportedSize;  // what GetSize answers instead, if set
    // The first read that reaches byte blockAt waits blockMs before it reads.
    int64_t blockAt = -1;
    int blockMs = 0;
};

// The test owns the object and the source it wraps. Release is passed on to
// the wrapped source once and marks this one released, but leaves it alive,
// so that a read, seek or release after Release is counted instead of
// touching freed memory. The counters may be read from any thread while the
// library uses the source.
class FaultSource final : public IMediaSource {
public:
    // A blocked read waits with blockWait (milliseconds), a real sleep
    // unless given: a fuzzer on a clock of its own waits on that.
    FaultSource(IMediaSource& inner, const SourceFaults& faults, std::function<void(int)> blockWait = {});
    FaultSource(const FaultSource&) = delete;
    FaultSource& operator=(const FaultSource&) = delete;

    int Open(const char* path, int length) override;
    void Close() override;
    int64_t GetSize() override;
    int Read(void* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    void Release() override;

    int releases() const { return m_releases; }
    int usesAfterRelease() const { return m_usesAfterRelease; }
    int reads() const { return m_reads; }
    int64_t bytesRead() const { return m_bytesRead; }
    int failedReads() const { return m_failedReads; }
    int seeks() const { return m_seeks; }
    // Waits up to timeoutMs for a read to enter the block; true once one has.
    bool WaitUntilBlocked(int timeoutMs);

private:
    bool CountUse();  // false once released
    bool FailureOver() const;  // a failure of failForMs or failTimes is over
    void BlockIfDue(int64_t from, int size);

    IMediaSource& m_inner;
    const SourceFaults m_faults;
    const std::function<void(int)> m_blockWait;
    int64_t m_position = 0;
    std::atomic<int> m_releases{0};
    std::atomic<int> m_usesAfterRelease{0};
    std::atomic<int> m_reads{0};
    std::atomic<int64_t> m_bytesRead{0};
    std::atomic<int> m_failedReads{0};
    std::atomic<int> m_seeks{0};
    std::mutex m_blockMutex;
    std::condition_variable m_blockEntered;
    bool m_bBlocked = false;
    std::optional<std::chrono::steady_clock::time_point> m_firstFailure;  // the reading thread's
};
