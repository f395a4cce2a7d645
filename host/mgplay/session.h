#pragma once
// One file played on one engine: the open, the start position and volume,
// the controls, and the test for the end. Main thread only.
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

class Session {
public:
    enum class Outcome { Opening, Running, Ended, Failed };

    Session(PlayerCallback& callback, const Options& options);
    ~Session();  // releases the engine
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Creates the engine and asks it to open the file; false with Failure()
    // set when that fails at once.
    bool Open();
    // Looks at the engine; call it often.
    Outcome Poll();
    const std::string& Failure() const { return m_failure; }
    Status Current() const;
    bool HasVideo() const { return m_pGraph && m_pGraph->HasVideo(); }

    void TogglePause();
    void SeekBy(double seconds);
    void ChangeVolume(int step);
    void ToggleMute();

private:
    void Fail(const std::string& reason);
    void StartPlaying();  // once the open has succeeded
    void ApplyVolume();

    PlayerCallback& m_callback;
    const Options m_options;
    IMediaGraph* m_pGraph = nullptr;
    std::string m_failure;
    bool m_bStarted = false;
    int m_volume;
    bool m_bMuted = false;
};
