#include "worker_pool.h"

#include <poll.h>

#include <memory>
#include <optional>
#include <string>

#include "job_wire.h"
#include "socket_io.h"
#include "worker_process.h"

namespace {

struct Worker {
    WorkerProcess process;
    std::string inbox;
    std::optional<size_t> job;
};

class Pool {
public:
    Pool(const std::vector<ThumbJob>& jobs, size_t workers, ThumbReport* report)
        : m_jobs(jobs), m_limit(workers), m_report(report) {}

    void Run() {
        while (Fill()) {
            std::vector<pollfd> ready;
            for (const auto& worker : m_workers) ready.push_back({worker->process.Socket(), POLLIN, 0});
            // poll fails only when a signal or a shortage of memory
            // interrupts it, and then it is asked again.
            if (poll(ready.data(), ready.size(), -1) < 0) continue;
            // Backwards, so that a worker taken out leaves the others' places.
            for (size_t i = ready.size(); i-- > 0;) {
                if (ready[i].revents != 0 && !Serve(*m_workers[i])) m_workers.erase(m_workers.begin() + i);
            }
        }
        for (; m_next < m_jobs.size(); ++m_next) m_report->Ended(m_next, {m_startFailure});
    }

private:
    // Starts workers while there is room and work; false when none runs.
    bool Fill() {
        while (m_workers.size() < m_limit && m_next < m_jobs.size()) {
            auto worker = std::make_unique<Worker>();
            if (!worker->process.Start(&m_startFailure)) {
                m_limit = m_workers.size();
                break;
            }
            HandOut(*worker);
            m_workers.push_back(std::move(worker));
        }
        return !m_workers.empty();
    }

    // A send that fails needs no care here: the worker has gone, which the
    // next receive tells.
    void HandOut(Worker& worker) {
        worker.job.reset();
        if (m_next == m_jobs.size()) {
            worker.process.EndJobs();
            return;
        }
        worker.job = m_next++;
        m_report->Started(*worker.job);
        SendAll(worker.process.Socket(), EncodeJob(m_jobs[*worker.job]));
    }

    // What the worker sent; false once it has ended.
    bool Serve(Worker& worker) {
        if (!ReceiveSome(worker.process.Socket(), &worker.inbox)) {
            const std::string ended = worker.process.Wait();
            if (worker.job) m_report->Ended(*worker.job, {ended});
            return false;
        }
        Outcome outcome;
        while (worker.job && TakeOutcome(&worker.inbox, &outcome)) {
            m_report->Ended(*worker.job, outcome);
            HandOut(worker);
        }
        return true;
    }

    const std::vector<ThumbJob>& m_jobs;
    size_t m_limit;
    ThumbReport* m_report;
    std::vector<std::unique_ptr<Worker>> m_workers;
    size_t m_next = 0;
    std::string m_startFailure;
};

}  // namespace

void MakeInWorkers(const std::vector<ThumbJob>& jobs, size_t workers, ThumbReport* report) {
    Pool(jobs, workers, report).Run();
}
