#pragma once
// mgthumb -j: the jobs made by worker processes, each a copy of this process
// making one thumbnail at a time. The library's thumbnail exports share one
// buffer per process, so they may not run side by side in threads; in
// processes each has its own.
#include <vector>

#include "thumb_jobs.h"
#include "thumb_report.h"

// Runs up to workers processes at once, each holding one job. A worker that
// ends while it holds a job fails that job and makes room for another worker
// while jobs remain; when no worker can be started, the jobs left fail.
void MakeInWorkers(const std::vector<ThumbJob>& jobs, size_t workers, ThumbReport* report);
