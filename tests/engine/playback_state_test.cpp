// The engine's clock arithmetic: lengths and positions from the media's
// start, the demultiplexer's target of a seek, and the sound and picture
// clocks that never go back before a seek's target or the start.
#include <gtest/gtest.h>

#include <optional>

#include "engine/playback_state.h"

namespace {

struct Stream {
    double length = 0.0;
    double start = 0.0;
};

// c plays an open media whose container states that length, with a video
// and a sound stream where given.
void PlayMedia(PlaybackState& c, double container, std::optional<Stream> video, std::optional<Stream> audio) {
    c.SetState(Playing);
    c.StartMedia(container);
    if (video) c.AddVideoStream(video->length, video->start);
    if (audio) c.AddAudioStream(audio->length, audio->start);
}

TEST(PlaybackState, StreamsStartingAtTenSecondsCountFromTheirStart) {
    PlaybackState c;
    // As MP4 states it: the container's 12 s include the 10 s offset.
    PlayMedia(c, 12.0, Stream{2.0, 10.0}, Stream{2.02, 9.98});
    EXPECT_NEAR(c.Duration(), 2.02, 1e-9);
    EXPECT_NEAR(c.EndTime(), 2.02, 1e-9);
    // Both streams on the media's line: the sound starts 20 ms before the
    // picture.
    EXPECT_NEAR(c.PictureTime(0.0), 0.02, 1e-9);
    EXPECT_NEAR(c.SoundTime(0.0), 0.0, 1e-9);
    // Seek(1): the clocks at 1 s, the demultiplexer at 10.98 s.
    EXPECT_EQ(c.SeekTo(1, true), 10980000);
    EXPECT_EQ(c.VideoTime(), 1.0);
}

TEST(PlaybackState, WithoutStreamLengthsTheContainersServes) {
    PlaybackState c;
    PlayMedia(c, 30.0, std::nullopt, Stream{0.0, 0.0});
    EXPECT_EQ(c.Duration(), 30.0);
    EXPECT_EQ(c.EndTime(), 30.0);
    // And a sound-only file whose container states nothing takes the sound's.
    PlaybackState s;
    PlayMedia(s, 0.0, std::nullopt, Stream{3.0, 0.0});
    EXPECT_EQ(s.Duration(), 3.0);
    EXPECT_EQ(s.EndTime(), 3.0);
}

TEST(PlaybackState, TheSoundClockNeverGoesBeforeTheStartOrASeeksTarget) {
    PlaybackState c;
    PlayMedia(c, 10.0, std::nullopt, Stream{10.0, 0.0});
    c.SetFromSound(-0.025);  // an encoder's delay
    EXPECT_EQ(c.Position(), 0.0);
    c.SetFromSound(2.5);
    c.SeekTo(5, true);
    EXPECT_EQ(c.Position(), 5.0);
    // The rest of the frame the seek landed in is heard first.
    c.SetFromSound(4.98);
    EXPECT_EQ(c.Position(), 5.0);
    c.SetFromSound(5.3);
    EXPECT_EQ(c.Position(), 5.3);
    // A seek back lowers the floor with it.
    c.SeekTo(1, true);
    c.SetFromSound(1.2);
    EXPECT_EQ(c.Position(), 1.2);
}

// At 23.976 fps a seek to 1 s lands between the pictures at 0.959 s and
// 1.001 s: the first one stands at the target, but the position is not to
// go back to where it began.
TEST(PlaybackState, ThePictureClockNeverGoesBeforeTheStartOrASeeksTarget) {
    PlaybackState c;
    PlayMedia(c, 2.0, Stream{2.0, 0.0}, std::nullopt);
    c.SetFromPicture(-0.04);  // a picture before the first, as an edit list may give
    EXPECT_EQ(c.Position(), 0.0);
    c.SetFromPicture(1.5);
    c.SeekTo(1, false);
    EXPECT_EQ(c.Position(), 1.0);
    c.SetFromPicture(0.959292);
    EXPECT_EQ(c.Position(), 1.0);
    c.SetFromPicture(1.001);
    EXPECT_EQ(c.Position(), 1.001);
    // A seek back lowers the floor with it.
    c.SeekTo(0, false);
    c.SetFromPicture(0.042);
    EXPECT_EQ(c.Position(), 0.042);
}

// Pictures ran before the sound was heard (a sink that starts its stream
// late): the sound's clock leads once it plays, but only from where the
// pictures brought the position.
TEST(PlaybackState, ThePositionNeverGoesBackUntilASeekOrAnOpen) {
    PlaybackState c;
    PlayMedia(c, 10.0, Stream{10.0, 0.0}, Stream{10.0, 0.0});
    c.SetFromPicture(1.1);
    EXPECT_EQ(c.Position(), 1.1);
    c.SetFromSound(0.05);
    EXPECT_EQ(c.Position(), 1.1);
    c.SetFromSound(1.3);
    EXPECT_EQ(c.Position(), 1.3);
    c.SetFromSound(1.29);  // a heard time that jitters back
    EXPECT_EQ(c.Position(), 1.3);
    c.SeekTo(0, true);
    EXPECT_EQ(c.Position(), 0.0);
    c.StartMedia(5.0);
    EXPECT_EQ(c.Position(), 0.0);
}

// The sound ends a second before the pictures: once it has been heard to
// its end, the pictures that play on carry the position; an end heard
// before a seek counts for nothing after it.
TEST(PlaybackState, PicturesPastTheSoundsEndCarryThePosition) {
    PlaybackState c;
    PlayMedia(c, 2.0, Stream{2.0, 0.0}, Stream{1.0, 0.0});
    c.SetFromSound(1.0);
    c.SetFromPicture(1.2);
    EXPECT_EQ(c.Position(), 1.0);  // the sound leads while it plays
    EXPECT_FALSE(c.SoundEndHeard());
    c.SoundEnded(c.Generation());
    EXPECT_TRUE(c.SoundEndHeard());
    EXPECT_EQ(c.Position(), 1.2);
    c.SetFromPicture(1.5);
    EXPECT_EQ(c.Position(), 1.5);
    const uint32_t before = c.Generation();
    c.SeekTo(0, true);
    c.SoundEnded(before);
    EXPECT_FALSE(c.SoundEndHeard());
    c.SetFromSound(0.3);
    c.SetFromPicture(0.6);
    EXPECT_EQ(c.Position(), 0.3);
}

TEST(PlaybackState, TheEndStandsAtWhatWasPresented) {
    PlaybackState c;
    PlayMedia(c, 0.0, std::nullopt, Stream{2.27, 0.0});  // a length estimated too long
    c.SetFromSound(2.0);
    c.Finish(2.04);
    EXPECT_EQ(c.Position(), 2.04);
    EXPECT_EQ(c.EndTime(), 2.04);
    EXPECT_EQ(c.Duration(), 2.04);
    // Nothing timed presented (a seek past the end): the stated lengths.
    PlaybackState d;
    PlayMedia(d, 8.0, Stream{8.0, 0.0}, std::nullopt);
    d.SeekTo(9, false);
    d.Finish(0.0);
    EXPECT_EQ(d.Position(), 8.0);
    EXPECT_EQ(d.VideoTime(), 8.0);
}

TEST(PlaybackState, EveryOpenSeekAndCloseChangesTheGeneration) {
    PlaybackState c;
    c.SetState(Playing);
    uint32_t g = c.Generation();
    c.StartMedia(1.0);
    EXPECT_NE(c.Generation(), g);
    g = c.Generation();
    c.SeekTo(0, false);
    EXPECT_NE(c.Generation(), g);
    g = c.Generation();
    c.Clear();
    EXPECT_NE(c.Generation(), g);
}

}  // namespace
