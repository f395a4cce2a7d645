#pragma once
// Why a file could not be played, in words.
#include <string>

// For a negative result of IMediaGraph::OpenFile.
std::string OpenFileFailure(int result, const std::string& path);
// For a result of 0 or less in OnOpened.
std::string OpenedFailure(int result);
