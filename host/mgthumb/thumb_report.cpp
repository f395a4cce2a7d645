/*
 * Collects outcomes in whatever order jobs end and tells them in job order. Ended parks each
 * outcome in m_waiting, and m_told marks the first job not yet told. Tell prints and counts, and
 * Finish draws the summary and exit code from those counts.
 */
#include "thumb_report.h"

#include <cstdio>
#include <string>

// The job list is held by reference and must outlive the report.
ThumbReport::ThumbReport(const std::vector<ThumbJob>& jobs)
    : m_jobs(jobs), m_progress(static_cast<int>(jobs.size())), m_waiting(jobs.size()) {}

void ThumbReport::Started(size_t job) {
    m_running.insert(job);
    ShowProgress();
}

void ThumbReport::Ended(size_t job, const Outcome& outcome) {
    m_running.erase(job);
    m_waiting[job] = outcome;
    ++m_ended;
    // If jobs end in the order 2, 0, 1, then 2 waits, 0 is told at once, and the end of 1 releases
    // both 1 and 2.
    for (; m_told < m_waiting.size() && m_waiting[m_told]; ++m_told) {
        Tell(m_told, *m_waiting[m_told]);
        m_waiting[m_told].reset();
    }
    ShowProgress();
}

int ThumbReport::Finish() {
    m_progress.Finish();
    const size_t total = m_jobs.size();
    if (total > 1) {
        const size_t failed = total - static_cast<size_t>(m_made + m_skipped);
        m_progress.Note("made " + std::to_string(m_made) + " of " + std::to_string(total) + " thumbnails, skipped " +
                        std::to_string(m_skipped) + ", failed " + std::to_string(failed));
    }
    return m_bFailed || (m_made == 0 && m_bNamedSkipped) ? 1 : 0;
}

void ThumbReport::Tell(size_t job, const Outcome& outcome) {
    if (outcome.failure.empty()) {
        ++m_made;
        // Wipes the progress line first, as standard output may be the same terminal.
        m_progress.Finish();
        std::printf("%s\n", m_jobs[job].output.c_str());
        std::fflush(stdout);
        return;
    }
    if (outcome.skipped) {
        ++m_skipped;
        m_bNamedSkipped = m_bNamedSkipped || m_jobs[job].named;
    } else {
        m_bFailed = true;
    }
    const char* lead = m_jobs.size() == 1 ? "mgthumb: " : outcome.skipped ? "skipped " : "failed ";
    m_progress.Note(lead + m_jobs[job].input + ": " + outcome.failure);
}

// The file named is the earliest still being made.
void ThumbReport::ShowProgress() {
    if (m_running.empty()) return;
    m_progress.Working(static_cast<int>(m_ended), m_jobs[*m_running.begin()].input);
}
