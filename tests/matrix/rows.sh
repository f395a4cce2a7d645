# The media matrix: one row per file, as files people have them. Sourced by
# make_matrix.sh, which makes each file with ffmpeg and measures it.
#
#   row NAME KIND WAITS LIMIT ARGS...
#
# KIND   what the engine must report: av (video and sound), v (video only),
#        a (sound only), cover (sound with a one-picture video stream).
# WAITS  "-", or the open fault items the row waits for: ITEMS (the whole
#        row) or ASPECT=ITEMS for the aspects thumb, play and seek, joined by
#        ",", several items by "+". The suite skips what waits, naming the
#        items, until the fixes land; README.md says how each fails today.
# LIMIT  "-", or a deliberate limit that replaces the row's playback
#        expectations: opens-4, a single picture shorter than 0.1 s that the
#        engine refuses to play (OnOpened -4); its thumbnail is still made.
#        dark-start, a video that opens on black: its dark pictures tell no
#        frame number, so playback is checked for its position and end only.
#        no-length, a stream that states no length at all: it plays to its
#        end, but libavformat cannot seek in it, so a seek leaves the
#        position where it stands and playing ends there again.
# ARGS   ffmpeg arguments before the output file, or @FUNCTION ARGS... for a
#        file that takes more than one call (the function writes "$tmp").
#
# Every picture is a flat colour that tells the frame number (see
# pic in make_matrix.sh) with a white mark in its top-left corner,
# so the suite can tell each shown picture and which way up it stands.

x264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)
aac=(-c:a aac -b:a 64k)
# Pictures of 720 lines and more are made with the BT.709 matrix, as HD is,
# and as a stream that states no matrix is read at that size.
hd=(-vf scale=out_color_matrix=bt709)

# barred WIDTH HEIGHT SECONDS: the frame-numbered picture in a band across
# the middle (its first frame is grey, alike in every matrix), colour bars
# above and below it.
barred() {
  local bars=$(($2 * 2 / 5 / 2 * 2))
  echo "pal75bars=s=$1x$bars:r=25:d=$3,format=gbrp,split[a][b];$(pic "$1x$(($2 - 2 * bars))" 25 "$3")[p];[a][p][b]vstack=inputs=3[out0]"
}
# made_with MATRIX [STATED]: colours made with MATRIX, the stream stating
# STATED (none when left out).
made_with() { echo "-vf scale=out_color_matrix=$1${2:+ -colorspace $2}"; }

# Containers, with H.264 and AAC unless the container asks for others.
row mp4_moov_last.mp4       av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}"
row mp4_moov_first.mp4      av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}" -movflags +faststart
row mp4_fragmented.mp4      av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}" -movflags frag_keyframe+empty_moov -g 25
row mov_h264_aac.mov        av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}"
row mov_h264_pcm_s16.mov    av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" -c:a pcm_s16le
row mkv_h264_aac.mkv        av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}"
row webm_vp9_opus.webm      av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 48000 2)" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k -c:a libopus -b:a 48k
row webm_vp8_vorbis.webm    av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 48000 2)" -c:v libvpx -b:v 200k -c:a libvorbis
row avi_mpeg4_mp3.avi       av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 64k
row flv_h264_aac.flv        av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}"
row ts_h264_aac.ts          av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 48000 2)" "${x264[@]}" "${aac[@]}"
row m2ts_h264_ac3.m2ts      av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 48000 2)" "${x264[@]}" -c:a ac3 -f mpegts -mpegts_m2ts_mode 1
row ps_mpeg2_mp2.mpg        av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 48000 2)" -c:v mpeg2video -q:v 4 -c:a mp2 -f mpeg
row ogg_theora_vorbis.ogg   av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" -c:v libtheora -q:v 7 -c:a libvorbis
row asf_wmv2_wmav2.asf      av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" -c:v wmv2 -q:v 4 -c:a wmav2
row mxf_mpeg2_pcm.mxf       av - - -f lavfi -i "$(pic 720x576 25 2)" -f lavfi -i "$(tone 48000 2)" -c:v mpeg2video -q:v 4 -c:a pcm_s16le
row 3gp_h264_aac.3gp        av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 22050 2)" "${x264[@]}" "${aac[@]}" -ac 1

# Sound-only containers.
row wav_s16_44k.wav         a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a pcm_s16le
row mp3_xing.mp3            a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a libmp3lame -q:a 4
row mp3_no_xing.mp3         a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a libmp3lame -q:a 4 -write_xing 0
row m4a_aac.m4a             a - - -f lavfi -i "$(tone 44100 2)" -ac 2 "${aac[@]}"
row flac_48k.flac           a - - -f lavfi -i "$(tone 48000 2)" -ac 2 -c:a flac
row opus_48k.opus           a - - -f lavfi -i "$(tone 48000 2)" -ac 2 -c:a libopus -b:a 48k
row adts_aac.aac            a - - -f lavfi -i "$(tone 44100 2)" -ac 2 "${aac[@]}" -f adts

# Video codecs, video only.
row h264_raw.h264           v - no-length -f lavfi -i "$(pic 64x48 25 2)" "${x264[@]}" -f h264
row h264_10bit.mkv          v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p10le
row h264_444.mkv            v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv444p
row h264_bframes.mp4        v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libx264 -preset medium -bf 3 -b-pyramid normal -pix_fmt yuv420p
row h264_open_gop.mkv       v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libx264 -preset medium -bf 2 -pix_fmt yuv420p -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0
row h264_gop600_120fps.mp4  v - - -f lavfi -i "$(pic 64x48 120 5)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -x264-params keyint=600:min-keyint=600:scenecut=0
row hevc.mp4                v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libx265 -preset ultrafast -pix_fmt yuv420p -tag:v hvc1 -x265-params log-level=error
row vp8.webm                v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libvpx -b:v 200k
row vp9.mkv                 v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k
row av1.mkv                 v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libaom-av1 -cpu-used 8 -crf 20 -b:v 0
row mpeg2.mkv               v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v mpeg2video -q:v 4
row mpeg4_part2.mp4         v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v mpeg4 -q:v 4
row mjpeg.avi               v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v mjpeg -q:v 4 -pix_fmt yuvj420p
row theora.ogv              v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v libtheora -q:v 7
row wmv2.wmv                v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v wmv2 -q:v 4
row prores.mov              v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v prores_ks -profile:v 0
row png.mov                 v - - -f lavfi -i "$(pic 64x48 25 2)" -c:v png
row grey.mkv                v - - -f lavfi -i "$(pic 64x48 25 2 0 grey)" -c:v libx264 -preset ultrafast -pix_fmt gray

# Sound codecs and formats, sound only. One packet of the 100 Hz WAV holds
# more than the four seconds the sound queue is sized for.
row pcm_s24_51.wav          a - - -f lavfi -i "$(tone 48000 2)" -ac 6 -c:a pcm_s24le
row pcm_f32.wav             a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a pcm_f32le
row pcm_u8_8k_mono.wav      a - - -f lavfi -i "$(tone 8000 2)" -ac 1 -c:a pcm_u8
row ac3_51.ac3              a - - -f lavfi -i "$(tone 48000 2)" -ac 6 -c:a ac3
row eac3.mkv                a - - -f lavfi -i "$(tone 48000 2)" -ac 2 -c:a eac3
row mp2.mp2                 a - - -f lavfi -i "$(tone 48000 2)" -ac 2 -c:a mp2
row alac.m4a                a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a alac
row vorbis.ogg              a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a libvorbis
row wav_8k_mono.wav         a - - -f lavfi -i "$(tone 8000 2)" -ac 1 -c:a pcm_s16le
row flac_192k.flac          a - - -f lavfi -i "$(tone 192000 2)" -ac 2 -c:a flac
row flac_71.flac            a - - -f lavfi -i "$(tone 48000 2)" -ac 8 -c:a flac
row wav_rate_100hz.wav      a - - @wav_with_rate 100 1024
row wav_rate_50hz.wav       a - - @wav_with_rate 50 200
row wav_ima_adpcm.wav       a - - -f lavfi -i "$(tone 44100 2)" -ac 2 -c:a adpcm_ima_wav

# Picture sizes.
row size_1x1.mkv            v - - -f lavfi -i "$(pic 1x1 25 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv444p
row size_2x2.mp4            v - - -f lavfi -i "$(pic 2x2 25 2)" "${x264[@]}"
row size_17x9.mkv           v - - -f lavfi -i "$(pic 17x9 25 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv444p
row size_4096x16.mp4        v - - -f lavfi -i "$(pic 4096x16 25 2)" "${x264[@]}"
row size_16x2048.mp4        v - - -f lavfi -i "$(pic 16x2048 25 2)" "${hd[@]}" "${x264[@]}"
row size_1918x1078.mp4      av - - -f lavfi -i "$(pic 1918x1078 25 1)" -f lavfi -i "$(tone 44100 1)" "${hd[@]}" "${x264[@]}" "${aac[@]}"

# Frame rates, video only.
row rate_1fps.mp4           v - - -f lavfi -i "$(pic 64x48 1 3)" "${x264[@]}"
row rate_1fps_delay.mp4     av - - -f lavfi -i "$(pic 64x48 1 8)" -f lavfi -i "$(tone 8000 8)" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 10 "${aac[@]}" -ac 1
row rate_5fps.mp4           v - - -f lavfi -i "$(pic 64x48 5 2)" "${x264[@]}"
row rate_8fps.mp4           v - - -f lavfi -i "$(pic 64x48 8 2)" "${x264[@]}"
row rate_12fps.mp4          v - - -f lavfi -i "$(pic 64x48 12 2)" "${x264[@]}"
row rate_23.976fps.mp4      v - - -f lavfi -i "$(pic 64x48 24000/1001 2)" "${x264[@]}"
row rate_29.97fps.mp4       v - - -f lavfi -i "$(pic 64x48 30000/1001 2)" "${x264[@]}"
row rate_50fps.mp4          v - - -f lavfi -i "$(pic 64x48 50 2)" "${x264[@]}"
row rate_60fps.mp4          v - - -f lavfi -i "$(pic 64x48 60 2)" "${x264[@]}"
row rate_variable.mkv       v - - -f lavfi -i "$(pic 64x48 25 2),setpts='if(lt(N,25),N/25,1+(N-25)/10)/TB'" "${x264[@]}" -fps_mode vfr
row rate_variable_av.mkv    av - - -f lavfi -i "$(pic 64x48 25 2),setpts='if(lt(N,25),N/25,1+(N-25)/10)/TB'" -f lavfi -i "$(tone 44100 3.5)" "${x264[@]}" -fps_mode vfr "${aac[@]}" -shortest

# Rotated phone videos: the display matrix is set on a stream copy.
row rotate_90.mp4           v - - @rotated 90
row rotate_180.mp4          v - - @rotated 180
row rotate_270.mp4          v - - @rotated 270

# Timing oddities.
row start_10s.mp4           av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}" -output_ts_offset 10
row sound_longer.mp4        av - - -f lavfi -i "$(pic 64x48 25 1)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}"
row picture_longer.mp4      av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 1)" "${x264[@]}" "${aac[@]}"
row late_sound.mkv          av - - -f lavfi -i "$(pic 64x48 25 2)" -itsoffset 1 -f lavfi -i "$(tone 44100 1)" "${x264[@]}" "${aac[@]}"
row late_video.mkv          av - - -itsoffset 1 -f lavfi -i "$(pic 64x48 25 1)" -f lavfi -i "$(tone 44100 2)" "${x264[@]}" "${aac[@]}"
row two_sound_streams.mkv   av - - -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 44100 2)" -f lavfi -i "$(tone 48000 2 880)" -map 0 -map 1 -map 2 "${x264[@]}" "${aac[@]}"
row cover_picture.mp3       cover - - -f lavfi -i "$(tone 44100 2)" -f lavfi -i "$(pic 64x64 1 1)" -map 0 -map 1 -frames:v 1 -ac 2 -c:a libmp3lame -q:a 4 -c:v png -disposition:v attached_pic -id3v2_version 3
row single_frame.mp4      v - opens-4 -f lavfi -i "$(pic 64x48 25 1)" -frames:v 1 "${x264[@]}"
row half_second.mp4         av - - -f lavfi -i "$(pic 64x48 25 0.5)" -f lavfi -i "$(tone 44100 0.5)" "${x264[@]}" "${aac[@]}"
row size_change.ts          v - - @size_change
row ts_joined.ts            av - - @ts_joined

# Recordings joined as they are: a chained Ogg, whose second link starts its
# clock again, at another rate or with other channels, and ADTS whose clock
# goes on at the first half's rate.
row ogg_chained_rate.ogg      a - - @joined ogg 44100 2 22050 1 -c:a libvorbis
row ogg_chained_channels.ogg  a - - @joined ogg 44100 2 44100 1 -c:a libvorbis
row adts_joined_44k_22k.aac   a - - @joined adts 44100 2 22050 2 "${aac[@]}"
row adts_joined_22k_44k.aac   a - - @joined adts 22050 2 44100 2 "${aac[@]}"

# Colours as the stream states them: each against ffmpeg reading it with the
# stream's matrix and range (an SD stream tagged BT.709 included, and an HD
# one that states nothing, read as BT.709).
row colour_bt709_1080p.mp4     v - - -f lavfi -i "$(barred 1920 1080 1)" $(made_with bt709 bt709) -color_primaries bt709 -color_trc bt709 "${x264[@]}"
row colour_bt709_sd.mkv        v - - -f lavfi -i "$(barred 640 360 2)" $(made_with bt709 bt709) "${x264[@]}"
row colour_untagged_720p.mp4   v - - -f lavfi -i "$(barred 1280 720 1)" $(made_with bt709) "${x264[@]}"
row colour_bt2020.mkv          v - - -f lavfi -i "$(barred 640 360 2)" $(made_with bt2020 bt2020nc) "${x264[@]}"
row colour_smpte240m.mp4       v - - -f lavfi -i "$(barred 640 360 2)" $(made_with smpte240m smpte240m) "${x264[@]}"
row colour_full_range.webm     v - - -f lavfi -i "$(barred 640 480 2)" -vf scale=out_range=pc -color_range pc -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M -pix_fmt yuv420p

# Pixels that are not square: displayed at the stored height, the width
# stretched (ffprobe's display aspect ratio).
row aspect_sar_64_45.mp4       v - - -f lavfi -i "$(pic 720x576 25 1)" -vf setsar=64/45 "${x264[@]}"
row aspect_mpeg2_16_9.mpg      v - - -f lavfi -i "$(pic 720x576 25 1)" -c:v mpeg2video -q:v 4 -aspect 16:9 -f mpeg
row aspect_dv_pal.dv           v - - -f lavfi -i "$(pic 720x576 25 1)" -c:v dvvideo -pix_fmt yuv420p -f dv
row aspect_sar_1_2.mkv         v - - -f lavfi -i "$(pic 640x360 25 1)" -vf setsar=1/2 "${x264[@]}"

# Videos that open on black: the thumbnail shows the first picture that is
# not (a fade's third step is dim, but not flat).
row dark_black_leader.mp4      v - dark-start -f lavfi -i "color=c=black:s=64x48:r=25:d=1,format=gbrp[k];$(pic 64x48 25 1 25)[p];[k][p]concat=n=2:v=1[out0]" "${x264[@]}"
row dark_fade_in.mp4           v - dark-start -f lavfi -i "$(pic 64x48 25 2)" -vf fade=in:start_frame=10:nb_frames=3 "${x264[@]}"
