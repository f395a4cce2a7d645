#pragma once
// Chooses the SDL backend and SDL's output driver (and the disk driver's
// file) for one test; the earlier settings come back when the object goes. Set before any sound
// object exists: SDL reads these when it opens.
#include <optional>
#include <string>

class SoundEnv {
public:
    explicit SoundEnv(const std::string& driver, const std::string& diskFile = "");
    ~SoundEnv();
    SoundEnv(const SoundEnv&) = delete;
    SoundEnv& operator=(const SoundEnv&) = delete;

    static void SetDiskFile(const std::string& path);

private:
    std::optional<std::string> m_backend;
    std::optional<std::string> m_driver;
    std::optional<std::string> m_diskFile;
};

// Sets (or, with null, removes) one environment variable for the object's
// life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};
