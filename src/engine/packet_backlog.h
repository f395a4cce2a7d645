#pragma once
// Video packets read while the picture queue is full. A file may keep a
// second or more of pictures ahead of the sound that plays with them (a
// fragmented MP4 stores each fragment's pictures, then its sound); decoded,
// that second of 2160p is hundreds of megabytes, so the pictures wait here
// as packets while the read goes on to the sound, and reach the decoder as
// its queue makes room. The graph thread's alone.
#include <cstdint>
#include <deque>

#include "base/ffmpeg_ptr.h"

class PacketBacklog {
public:
    // Holds a reference to packet's data; false when there was no memory
    // for it, and the packet is then lost.
    bool Push(const AVPacket* packet);
    // The oldest packet, to be sent before any later one; null when empty.
    AVPacket* Front() const { return m_packets.empty() ? nullptr : m_packets.front().get(); }
    void Pop();
    void Clear();
    bool Empty() const { return m_packets.empty(); }
    // Bounded for a file whose sound lies too far behind its pictures to be
    // reached this way: reading then waits for the pictures, as without it.
    bool HasRoom() const { return m_bytes < kMaxBytes; }

    static constexpr int64_t kMaxBytes = int64_t{64} << 20;

private:
    std::deque<ffmpeg::PacketPtr> m_packets;
    int64_t m_bytes = 0;
};
