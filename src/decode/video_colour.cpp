#include "decode/video_colour.h"

#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The matrix is the one the pictures were made with, for libswscale's tables.
// A stream that states none, or one libswscale has no table for, gets the
// guess of HD against SD: BT.709 from 720 lines up (the HDTV formats, of
// which 1280 x 720 is the smallest), BT.601 below. mpv guesses the same way
// but draws the line above 576 lines or at 1280 columns; ffmpeg itself
// takes BT.601 for every untagged stream.
constexpr int kHdLines = 720;

int MatrixOf(AVColorSpace space, int height) {
    switch (space) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return height >= kHdLines ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// A damaged stream can leave any number in these fields, and reading one
// outside its enumeration as the enumeration is undefined: the field is read
// as the int it is stored as, and a number past the last one is taken as
// unspecified.
template <typename E>
E Valid(const E& field, int count, E unspecified) {
    static_assert(sizeof(E) == sizeof(int));
    int raw = 0;
    std::memcpy(&raw, &field, sizeof raw);
    return raw >= 0 && raw < count ? static_cast<E>(raw) : unspecified;
}

AVColorSpace SpaceOf(const AVColorSpace& field) { return Valid(field, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED); }
AVColorRange RangeOf(const AVColorRange& field) { return Valid(field, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED); }
AVChromaLocation SitingOf(const AVChromaLocation& field) {
    return Valid(field, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED);
}

template <typename T>
T Stated(T own, T fallback, T unspecified) {
    return own != unspecified ? own : fallback;
}

}  // namespace

VideoColour ColourOf(const AVCodecParameters* params) {
    if (!params) return {};
    return {MatrixOf(SpaceOf(params->color_space), params->height), RangeOf(params->color_range),
            SitingOf(params->chroma_location)};
}

VideoColour ColourOf(const AVFrame* frame, const AVCodecParameters* params) {
    const VideoColour stream = ColourOf(params);
    const AVColorSpace space = Stated(SpaceOf(frame->colorspace), params ? SpaceOf(params->color_space)
                                                                          : AVCOL_SPC_UNSPECIFIED,
                                      AVCOL_SPC_UNSPECIFIED);
    return {MatrixOf(space, frame->height), Stated(RangeOf(frame->color_range), stream.range, AVCOL_RANGE_UNSPECIFIED),
            Stated(SitingOf(frame->chroma_location), stream.siting, AVCHROMA_LOC_UNSPECIFIED)};
}

ffmpeg::SwsContextPtr MakeBgrScaler(int width, int height, AVPixelFormat format, int outWidth, int outHeight,
                                    int filter, const VideoColour& colour) {
    ffmpeg::SwsContextPtr sws(sws_alloc_context());
    if (!sws) return nullptr;
    SwsContext* s = sws.get();
    bool set = av_opt_set_int(s, "srcw", width, 0) >= 0 && av_opt_set_int(s, "srch", height, 0) >= 0 &&
               av_opt_set_int(s, "src_format", format, 0) >= 0 && av_opt_set_int(s, "dstw", outWidth, 0) >= 0 &&
               av_opt_set_int(s, "dsth", outHeight, 0) >= 0 &&
               av_opt_set_int(s, "dst_format", AV_PIX_FMT_BGR24, 0) >= 0 &&
               av_opt_set_int(s, "sws_flags", filter, 0) >= 0;
    // Where the chroma samples stand, in 1/256 of a luma sample, along each
    // axis on which they are subsampled; along the others they stand on the
    // luma samples whatever the stream says.
    int x = 0, y = 0;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (set && desc && colour.siting != AVCHROMA_LOC_UNSPECIFIED &&
        avcodec_enum_to_chroma_pos(&x, &y, colour.siting) == 0) {
        if (desc->log2_chroma_w > 0) set = av_opt_set_int(s, "src_h_chr_pos", x, 0) >= 0;
        if (set && desc->log2_chroma_h > 0) set = av_opt_set_int(s, "src_v_chr_pos", y, 0) >= 0;
    }
    if (!set || sws_init_context(s, nullptr, nullptr) < 0) return nullptr;

    // The matrix and the range replace the defaults sws_init_context chose;
    // the output side and the picture adjustments stay as they are.
    int *inverse = nullptr, *table = nullptr;
    int fullRange = 0, outFullRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(s, &inverse, &fullRange, &table, &outFullRange, &brightness, &contrast,
                                 &saturation) < 0)
        return sws;
    if (colour.range != AVCOL_RANGE_UNSPECIFIED) fullRange = colour.range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(s, sws_getCoefficients(colour.matrix), fullRange, table, outFullRange, brightness,
                             contrast, saturation);
    return sws;
}
