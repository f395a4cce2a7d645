#include "target_size.h"

#include <algorithm>

Size FitInside(Size source, Size box) {
    if (source.width <= 0 || source.height <= 0 || box.width <= 0 || box.height <= 0) return {};
    const int64_t sw = source.width, sh = source.height, bw = box.width, bh = box.height;
    if (bw * sh <= bh * sw) {  // the width is the limit
        return {box.width, static_cast<int>(std::max<int64_t>(1, (bw * sh + sw / 2) / sw))};
    }
    return {static_cast<int>(std::max<int64_t>(1, (bh * sw + sh / 2) / sh)), box.height};
}

uint64_t TargetSize::Pack(Size size) {
    return (uint64_t{static_cast<uint32_t>(size.width)} << 32) | static_cast<uint32_t>(size.height);
}

Size TargetSize::Unpack(uint64_t packed) {
    return {static_cast<int>(static_cast<uint32_t>(packed >> 32)), static_cast<int>(static_cast<uint32_t>(packed))};
}

void TargetSize::SetDrawable(Size drawable) { m_drawable.store(Pack(drawable)); }

void TargetSize::SetSource(Size source) {
    m_source.store(Pack(source));
    m_asked.store(0);  // the engine starts again from the source size
    m_sourceCount.fetch_add(1);
}

Size TargetSize::Source() const { return Unpack(m_source.load()); }

bool TargetSize::Answer(int* width, int* height) {
    // The engine cuts widths to a multiple of 16; a narrower window would
    // leave it no picture at all, so the last size stays.
    constexpr int kNarrowest = 16;
    const Size fitted = FitInside(Source(), Unpack(m_drawable.load()));
    if (fitted.width < kNarrowest || Pack(fitted) == m_asked.load()) return false;
    m_asked.store(Pack(fitted));
    *width = fitted.width;
    *height = fitted.height;
    return true;
}
