#include "source/limited_source.h"

#include <algorithm>

int LimitedSource::Read(void* buffer, int size) {
    const int allowed = static_cast<int>(std::min<int64_t>(std::max(size, 0), m_left));
    if (allowed <= 0) return 0;
    const int result = m_inner.Read(buffer, allowed);
    // A source may claim more than it was asked for; only what was asked for counts.
    if (result > 0) m_left -= std::min(result, allowed);
    return result;
}
