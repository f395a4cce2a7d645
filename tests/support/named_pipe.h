#pragma once
// A named pipe (FIFO) that no process writes to, for paths that must be
// refused without waiting for a writer.
#include <functional>
#include <string>

#include "support/temp_dir.h"

class NamedPipe {
public:
    // Makes the pipe under name in a fresh directory; ok() tells whether it exists.
    explicit NamedPipe(const std::string& name);
    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }

    // call(path)'s result. When the call still waits after ten seconds, the
    // pipe is opened for writing and closed again, which ends that wait with
    // an empty pipe, and *waited is set.
    int CallBounded(const std::function<int(const char*)>& call, bool* waited) const;

private:
    TempDir m_dir;
    std::string m_path;
    bool m_ok;
};
