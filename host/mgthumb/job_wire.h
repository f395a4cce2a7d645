#pragma once
// Jobs and their outcomes as bytes, for a worker process and the process
// that hands it jobs. Both run the same program, so numbers travel in the
// machine's own order.
#include <string>

#include "make_thumbnail.h"
#include "thumb_jobs.h"

std::string EncodeJob(const ThumbJob& job);
std::string EncodeOutcome(const Outcome& outcome);

// Each takes one whole record off the front of *bytes; false, leaving
// *bytes as it was, while the record has not fully arrived.
bool TakeJob(std::string* bytes, ThumbJob* job);
bool TakeOutcome(std::string* bytes, Outcome* outcome);
