#include "preview/flat_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "decode/video_colour.h"

namespace {

// A grid of this many points each way: enough to see a title or a scene in
// a picture of any size, at a cost that does not grow with it.
constexpr int kGrid = 32;
// On the 8-bit scale: a mean luma at most this far above black (5 % of the
// limited range), with a standard deviation at most this large, is a black
// or nearly black card with room for coding noise; a dark grey card, or a
// dim scene that shows anything, lies higher or spreads wider.
constexpr double kDarkMean = 12.0;
constexpr double kFlatSpread = 6.0;

// Black on the 8-bit luma scale: 16 in limited range, 0 in full range and
// in RGB.
double BlackLevel(const AVFrame& frame, const AVPixFmtDescriptor& desc) {
    if (desc.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) return 0.0;
    const bool jpeg = frame.format == AV_PIX_FMT_YUVJ420P || frame.format == AV_PIX_FMT_YUVJ422P ||
                      frame.format == AV_PIX_FMT_YUVJ444P || frame.format == AV_PIX_FMT_YUVJ440P ||
                      frame.format == AV_PIX_FMT_YUVJ411P;
    return ColourOf(&frame, nullptr).range == AVCOL_RANGE_JPEG || jpeg ? 0.0 : 16.0;
}

// Reads the samples of one frame on the 8-bit scale. Not const: libavutil's
// reader takes the table of planes itself as a modifiable one.
class Sampler {
public:
    Sampler(const AVFrame& frame, const AVPixFmtDescriptor& desc)
        : m_planes{frame.data[0], frame.data[1], frame.data[2], frame.data[3]},
          m_strides{frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[3]},
          m_desc(desc),
          m_palette((desc.flags & AV_PIX_FMT_FLAG_PAL) != 0),
          m_rgb(m_palette || ((desc.flags & AV_PIX_FMT_FLAG_RGB) && desc.nb_components >= 3)) {}

    // The first component of a YUV or grey format, the BT.601 weighting of
    // red, green and blue otherwise (a palette's entries run blue first).
    double Luma(int x, int y) {
        if (!m_rgb) return Component(x, y, 0);
        const double first = Component(x, y, 0), green = Component(x, y, 1), last = Component(x, y, 2);
        return m_palette ? 0.114 * first + 0.587 * green + 0.299 * last : 0.299 * first + 0.587 * green + 0.114 * last;
    }

private:
    double Component(int x, int y, int c) {
        uint16_t value = 0;
        av_read_image_line2(&value, m_planes, m_strides, &m_desc, x, y, c, 1, m_palette, sizeof(value));
        return std::ldexp(static_cast<double>(value), 8 - (m_palette ? 8 : m_desc.comp[c].depth));
    }

    const uint8_t* m_planes[4];
    int m_strides[4];
    const AVPixFmtDescriptor& m_desc;
    bool m_palette;
    bool m_rgb;
};

}  // namespace

bool IsFlatDark(const AVFrame& frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT)) || !frame.data[0] ||
        frame.width <= 0 || frame.height <= 0)
        return false;
    const int columns = std::min(kGrid, frame.width), rows = std::min(kGrid, frame.height);
    Sampler sampler(frame, *desc);
    double sum = 0.0, squares = 0.0;
    for (int j = 0; j < rows; ++j) {
        // The middle of each cell of the grid.
        const int y = static_cast<int>((2 * int64_t{j} + 1) * frame.height / (2 * rows));
        for (int i = 0; i < columns; ++i) {
            const int x = static_cast<int>((2 * int64_t{i} + 1) * frame.width / (2 * columns));
            const double luma = sampler.Luma(x, y);
            sum += luma;
            squares += luma * luma;
        }
    }
    const double n = double(columns) * rows;
    const double mean = sum / n;
    const double spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
    return mean - BlackLevel(frame, *desc) <= kDarkMean && spread <= kFlatSpread;
}
