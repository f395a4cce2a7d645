#include "demux/ogg_links.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

// A page header: "OggS", version, flags, granule, serial, sequence, CRC,
// segment count; the segment table follows.
constexpr int kHeaderSize = 27;
constexpr int kFlagsAt = 5;
constexpr int kSerialAt = 14;
constexpr int kSegmentsAt = 26;
constexpr uint8_t kFirstPage = 0x02;
// The longest page: its header, 255 segments of 255 bytes and their table.
constexpr int64_t kLongestPage = kHeaderSize + 255 + 255 * 255;
// The streams of a link all begin before its first data page; no file has
// more streams than this.
constexpr int kMostStreams = 64;

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool IsPage(const uint8_t* p) { return std::memcmp(p, "OggS", 4) == 0 && p[4] == 0; }

// The serials of the first pages at the start of the input.
std::set<uint32_t> FirstSerials(AVIOContext* io) {
    std::set<uint32_t> serials;
    if (avio_seek(io, 0, SEEK_SET) < 0) return serials;
    for (int page = 0; page < kMostStreams; ++page) {
        uint8_t header[kHeaderSize];
        uint8_t table[255];
        if (avio_read(io, header, kHeaderSize) != kHeaderSize || !IsPage(header) || !(header[kFlagsAt] & kFirstPage))
            break;
        const int segments = header[kSegmentsAt];
        if (avio_read(io, table, segments) != segments) break;
        int body = 0;
        for (int i = 0; i < segments; ++i) body += table[i];
        serials.insert(Le32(header + kSerialAt));
        if (avio_skip(io, body) < 0) break;
    }
    return serials;
}

// The serial of the page that ends the input, if one does.
bool LastSerial(AVIOContext* io, uint32_t* serial) {
    const int64_t size = avio_size(io);
    if (size < kHeaderSize) return false;
    const int64_t from = std::max<int64_t>(0, size - kLongestPage);
    std::vector<uint8_t> tail(static_cast<size_t>(size - from));
    if (avio_seek(io, from, SEEK_SET) < 0 ||
        avio_read(io, tail.data(), static_cast<int>(tail.size())) != static_cast<int>(tail.size()))
        return false;
    for (size_t at = tail.size() - kHeaderSize + 1; at-- > 0;) {
        const uint8_t* page = tail.data() + at;
        if (!IsPage(page)) continue;
        const size_t segments = page[kSegmentsAt];
        if (at + kHeaderSize + segments > tail.size()) continue;
        size_t length = kHeaderSize + segments;
        for (size_t i = 0; i < segments; ++i) length += page[kHeaderSize + i];
        if (at + length != tail.size()) continue;
        *serial = Le32(page + kSerialAt);
        return true;
    }
    return false;
}

}  // namespace

bool HasLaterLinks(AVIOContext* io) {
    if (!io || !(io->seekable & AVIO_SEEKABLE_NORMAL)) return false;
    const int64_t was = avio_tell(io);
    const std::set<uint32_t> first = FirstSerials(io);
    uint32_t last = 0;
    const bool later = !first.empty() && LastSerial(io, &last) && first.count(last) == 0;
    avio_seek(io, was, SEEK_SET);
    return later;
}
