/*
 * Works off the jobs already received before waiting for more bytes, and sends each outcome before
 * taking the next job.
 */
#include "thumb_worker.h"

#include <string>

#include "job_wire.h"
#include "make_thumbnail.h"
#include "socket_io.h"

int RunWorker(int socket) {
    std::string inbox;
    ThumbJob job;
    for (;;) {
        while (TakeJob(&inbox, &job)) {
            if (!SendAll(socket, EncodeOutcome(MakeThumbnail(job)))) return 1;
        }
        if (!ReceiveSome(socket, &inbox)) return 0;
    }
}
