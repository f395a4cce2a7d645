#include "demux/block_rate.h"

#include <cstring>

void TakeBlockRates(AVFormatContext* format) {
    if (!format || !format->iformat || std::strcmp(format->iformat->name, "wav") != 0) return;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* params = format->streams[i]->codecpar;
        if (params->codec_type != AVMEDIA_TYPE_AUDIO || params->block_align <= 0 || params->sample_rate <= 0) continue;
        // Samples in one block; 0 where the codec does not tell (MP3 in a WAV).
        const int samples = av_get_audio_frame_duration2(params, params->block_align);
        if (samples <= 0) continue;
        params->bit_rate = av_rescale(int64_t{params->block_align} * 8, params->sample_rate, samples);
    }
}
