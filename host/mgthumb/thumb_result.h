#pragma once
#include <string>

// What a thumbnail export's result means, in words for people.
std::string ResultText(int code);
