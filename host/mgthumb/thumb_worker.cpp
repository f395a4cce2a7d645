#include "thumb_worker.h"

#include <unistd.h>

#include <string>

#include "job_wire.h"
#include "make_thumbnail.h"
#include "socket_io.h"

int RunWorker() {
    std::string inbox;
    ThumbJob job;
    for (;;) {
        while (TakeJob(&inbox, &job)) {
            if (!SendAll(STDOUT_FILENO, EncodeOutcome(MakeThumbnail(job)))) return 1;
        }
        if (!ReceiveSome(STDIN_FILENO, &inbox)) return 0;
    }
}
