#pragma once
#include <string>

// Progress on standard error: on a terminal, one line rewritten in place with
// how many files are done and which one is being made; elsewhere nothing.
// Notes (such as skipped files) always appear, each on a line of its own.
class ThumbProgress {
public:
    explicit ThumbProgress(int total);
    void Working(int done, const std::string& file);
    void Note(const std::string& line);
    void Finish();

private:
    void ClearLine();

    int m_total;
    bool m_bTerminal;
    bool m_bLineShown = false;
};
