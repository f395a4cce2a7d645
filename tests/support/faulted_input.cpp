/*
 * Splits a fuzz input into a medium and its source faults. Trailer shrinks the caller's size
 * through a pointer with each byte it takes, so all values must be taken before the medium is
 * copied from what remains.
 */
#include "support/faulted_input.h"

namespace {

constexpr int kLongestBlockMs = 20;
constexpr int kLongestShortRead = 4096;

// Takes bytes from the end of [data, data + *size).
class Trailer {
public:
    Trailer(const uint8_t* data, size_t* size) : m_data(data), m_size(size) {}
    // An input that runs out yields zeros instead of reading before data.
    uint8_t Byte() { return *m_size > 0 ? m_data[--*m_size] : 0; }
    uint32_t Word() {
        uint32_t value = 0;
        // The last byte ends up highest: stored bytes 01 02 03 04 give 0x04030201.
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return value;
    }

private:
    const uint8_t* m_data;
    size_t* m_size;
};

}  // namespace

FaultedInput SplitFaultedInput(const uint8_t* data, size_t size) {
    FaultedInput input;
    Trailer trailer(data, &size);
    SourceFaults& faults = input.faults;
    const uint8_t which = trailer.Byte();
    if (which & 1) faults.failReadAt = trailer.Word();
    if (which & 2) faults.readFailure = 0;  // an end that comes early
    if (which & 4) faults.maxRead = 1 + static_cast<int>(trailer.Word() % kLongestShortRead);
    if (which & 8) faults.failSeeks = true;
    // The signed cast lets the reported size be negative too.
    if (which & 16) faults.reportedSize = static_cast<int32_t>(trailer.Word());
    if (which & 32) {
        faults.blockAt = trailer.Word();
        faults.blockMs = static_cast<int>(trailer.Word() % (kLongestBlockMs + 1));
    }
    input.media.assign(data, data + size);
    // Positions inside the medium, or just past its end.
    const int64_t end = static_cast<int64_t>(size) + 1;
    // The added one keeps the divisor above zero for an empty medium; ten bytes give positions 0
    // to 10.
    if (faults.failReadAt >= 0) faults.failReadAt %= end;
    if (faults.blockAt >= 0) faults.blockAt %= end;
    return input;
}
