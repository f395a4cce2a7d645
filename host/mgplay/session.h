#pragma once
// One file played on one engine: the open, the start position and volume,
// the controls, and the test for the end. Main thread only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "media_graph.h"
#include "options.h"
#include "player_callback.h"

struct Status {
    GraphState state = Stopped;
    double position = 0.0;  // seconds
    double duration = 0.0;  // seconds
    int volume = 100;       // 0..100, as the player set it
    bool muted = false;
};

// The volume and mute the viewer chose, kept from one file to the next.
struct Sound {
    int volume = 100;  // 0..100
    bool muted = false;
};

// What the player does with the controls, whether typed in the window or on
// the terminal.
enum class Action {
    TogglePause, SeekBack, SeekForward, SeekBackLong, SeekForwardLong, Restart,
    VolumeUp, VolumeDown, Mute, Previous, Next, Quit,
};

class Session {
public:
    // Opening and Running come from Poll; the views end a file with the
    // others. Previous, Next: the viewer went back or on a file; Interrupted:
    // by a signal.
    enum class Outcome { Opening, Running, Ended, Failed, Previous, Next, Quit, Interrupted };

    // How an action ends the file (Previous, Next, Quit); none for the rest.
    static std::optional<Outcome> Ending(Action action);

    // started runs once, when the file has opened and plays; sound is the
    // player's, and the controls change it.
    Session(PlayerCallback& callback, const Options& options, const std::string& file, Sound& sound,
            std::function<void()> started);
    ~Session();  // releases the engine
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Creates the engine and asks it to open the file; false with Failure()
    // set when that fails at once.
    bool Open();
    // Looks at the engine; call it often.
    Outcome Poll();
    const std::string& Failure() const { return m_failure; }
    const std::string& File() const { return m_file; }
    Status Current() const;
    bool HasVideo() const { return m_pGraph && m_pGraph->HasVideo(); }

    // The playback actions; those that end the file are the view's and do
    // nothing here.
    void Do(Action action);
    // Seconds from the start; at or past the end the file has been played.
    void SeekTo(double seconds);
    void ChangeVolume(int step);

private:
    // A seek made while paused, until the engine, which plays on from any
    // seek, has shown the target's picture and been paused again. Its sound
    // is held back meanwhile (the engine muted), and played from the target
    // on resuming.
    struct Repause {
        double from = 0.0;       // the earliest position the picture may come at
        double until = 0.0;      // and the latest
        uint64_t pictures = 0;   // the callback's count when the seek was asked
        std::chrono::steady_clock::time_point giveUp;
    };

    void Fail(const std::string& reason);
    void StartPlaying();  // once the open has succeeded
    bool ViewerPaused() const;  // as the viewer sees it, a seek while paused included
    void FollowRepause();
    void TogglePause();
    void SeekBy(double seconds);
    void ToggleMute();
    void ApplyVolume(int volume);  // -1: the mute alone

    PlayerCallback& m_callback;
    const Options m_options;
    const std::string m_file;
    const std::function<void()> m_started;
    IMediaGraph* m_pGraph = nullptr;
    std::string m_failure;
    bool m_bStarted = false;
    bool m_bSeenPlaying = false;
    bool m_bSoughtPastEnd = false;
    std::optional<Repause> m_repause;
    // Where a resume plays from after seeks made while paused: the last
    // one's target. The engine is muted until then.
    std::optional<double> m_resumeFrom;
    Sound& m_sound;
};
