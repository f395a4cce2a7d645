/*
 * Keeps at most one unfinished line on standard error; m_bLineShown records it, so that it is
 * wiped before other text is written.
 */
#include "thumb_progress.h"

#include <unistd.h>

#include <cstdio>

ThumbProgress::ThumbProgress(int total) : m_total(total), m_bTerminal(isatty(STDERR_FILENO) == 1) {}

void ThumbProgress::Working(int done, const std::string& file) {
    if (!m_bTerminal) return;
    ClearLine();
    std::fprintf(stderr, "%d of %d done, making %s", done, m_total, file.c_str());
    std::fflush(stderr);
    m_bLineShown = true;
}

void ThumbProgress::Note(const std::string& line) {
    ClearLine();
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ThumbProgress::Finish() { ClearLine(); }

void ThumbProgress::ClearLine() {
    if (!m_bLineShown) return;
    // Returns to the first column and erases to the end of the line.
    std::fputs("\r\033[K", stderr);
    m_bLineShown = false;
}
