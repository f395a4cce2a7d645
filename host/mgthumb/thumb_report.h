#pragma once
// What mgthumb tells about its jobs: the thumbnails made on standard output,
// the files skipped on standard error, and the progress line. Jobs may end in
// any order, several at a time; they are reported in the order of the jobs,
// so that any number of workers says the same as one.
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "make_thumbnail.h"
#include "thumb_jobs.h"
#include "thumb_progress.h"

class ThumbReport {
public:
    explicit ThumbReport(const std::vector<ThumbJob>& jobs);
    void Started(size_t job);
    void Ended(size_t job, const Outcome& outcome);
    // The closing count; the exit code: 1 when a media file failed (it is
    // damaged, cannot be read, or its thumbnail could not be written), or
    // when no thumbnail was made and a file named on the command line was
    // skipped; 0 otherwise.
    int Finish();

private:
    void Tell(size_t job, const Outcome& outcome);
    void ShowProgress();

    const std::vector<ThumbJob>& m_jobs;
    ThumbProgress m_progress;
    std::vector<std::optional<Outcome>> m_waiting;  // ended, not yet told
    std::set<size_t> m_running;
    size_t m_ended = 0;
    size_t m_told = 0;
    int m_made = 0;
    int m_skipped = 0;
    bool m_bFailed = false;
    bool m_bNamedSkipped = false;
};
