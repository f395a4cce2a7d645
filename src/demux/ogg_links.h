#pragma once
// Recordings put one after the other in one Ogg file (a chained Ogg, as
// internet radio is saved) are links of their own, each starting its streams
// and their clocks again. libavformat plays them on, but its seek reads
// pages of a later link as a new stream, and from then on drops that link.
extern "C" {
#include <libavformat/avio.h>
}

// Whether the Ogg input has a later link: its last page belongs to none of
// the streams that begin at its start. Reads the start and the end through
// io and leaves it where it was; false for an input that cannot seek.
bool HasLaterLinks(AVIOContext* io);
