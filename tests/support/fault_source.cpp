/*
 * Forwards each call to the wrapped source and bends the answer as the configured faults say.
 * Except for Release, every call first passes CountUse, which counts a call after release and
 * keeps it from the wrapped source. Read applies the block first, then the size cap, then the
 * failure position. Block and failure depend on m_position, which Read and Seek keep up to date.
 */
#include "support/fault_source.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

FaultSource::FaultSource(IMediaSource& inner, const SourceFaults& faults, std::function<void(int)> blockWait)
    : m_inner(inner), m_faults(faults), m_blockWait(std::move(blockWait)) {}

bool FaultSource::CountUse() {
    if (m_releases == 0) return true;
    ++m_usesAfterRelease;
    return false;
}

int FaultSource::Open(const char* path, int length) { return CountUse() ? m_inner.Open(path, length) : -1; }

void FaultSource::Close() {
    if (CountUse()) m_inner.Close();
}

int64_t FaultSource::GetSize() {
    if (!CountUse()) return 0;
    return m_faults.reportedSize ? *m_faults.reportedSize : m_inner.GetSize();
}

int FaultSource::Read(void* buffer, int size) {
    if (!CountUse()) return 0;
    ++m_reads;
    BlockIfDue(m_position, size);
    int64_t want = size;
    if (m_faults.maxRead > 0) want = std::min<int64_t>(want, m_faults.maxRead);
    if (m_faults.failReadAt >= 0 && want > 0 && !FailureOver()) {
        if (m_position >= m_faults.failReadAt) {
            if (!m_firstFailure) m_firstFailure = std::chrono::steady_clock::now();
            ++m_failedReads;
            return m_faults.readFailure;
        }
        // With failReadAt 100 and position 90, a request for 50 asks for 10; the next read starts
        // at 100 and fails.
        want = std::min(want, m_faults.failReadAt - m_position);
    }
    const int n = m_inner.Read(buffer, static_cast<int>(want));
    if (n <= 0) return n;
    m_position += n;
    m_bytesRead += n;
    // Only the reported count is raised; m_position and m_bytesRead keep the true one.
    return n + m_faults.overReport;
}

int64_t FaultSource::Seek(int64_t offset, int whence) {
    if (!CountUse()) return -1;
    ++m_seeks;
    if (m_faults.failSeeks) return -1;
    const int64_t result = m_inner.Seek(offset, whence);
    if (result < 0) return result;
    // Worked out from offset, because result may be a bare 0 for success, as MemorySource returns.
    if (whence == 0) m_position = offset;
    if (whence == 1) m_position += offset;
    if (whence == 2) m_position = m_inner.GetSize() + offset;
    return result;
}

void FaultSource::Release() {
    if (m_releases++ > 0) {
        ++m_usesAfterRelease;
        return;
    }
    m_inner.Release();
}

bool FaultSource::FailureOver() const {
    if (m_faults.failTimes > 0 && m_failedReads >= m_faults.failTimes) return true;
    return m_faults.failForMs > 0 && m_firstFailure &&
           std::chrono::steady_clock::now() - *m_firstFailure >= std::chrono::milliseconds(m_faults.failForMs);
}

void FaultSource::BlockIfDue(int64_t from, int size) {
    // With blockAt 100, a read of 10 from 90 ends at byte 99 and passes, while one of 11 blocks. A
    // size of 0 counts as 1.
    if (m_faults.blockAt < 0 || from + std::max(size, 1) <= m_faults.blockAt) return;
    {
        std::lock_guard<std::mutex> lock(m_blockMutex);
        if (m_bBlocked) return;
        m_bBlocked = true;
    }
    // The wait below runs without the mutex, so WaitUntilBlocked can return while the read is
    // still held.
    m_blockEntered.notify_all();
    if (m_blockWait)
        m_blockWait(m_faults.blockMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.blockMs));
}

bool FaultSource::WaitUntilBlocked(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_blockMutex);
    return m_blockEntered.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bBlocked; });
}
