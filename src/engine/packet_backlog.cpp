/*
 * Queues packet references in arrival order and keeps a byte total in step with them.
 */
#include "engine/packet_backlog.h"

bool PacketBacklog::Push(const AVPacket* packet) {
    ffmpeg::PacketPtr held(av_packet_alloc());
    if (!held || av_packet_ref(held.get(), packet) < 0) return false;
    m_bytes += held->size;
    m_packets.push_back(std::move(held));
    return true;
}

void PacketBacklog::Pop() {
    if (m_packets.empty()) return;
    // The size is subtracted first, because pop_front destroys the packet it is read from.
    m_bytes -= m_packets.front()->size;
    m_packets.pop_front();
}

void PacketBacklog::Clear() {
    m_packets.clear();
    m_bytes = 0;
}
