#pragma once
// printf-style formatting into an 8-bit string. Every log line is made with
// it, and texts from outside only ever go in through "%s".

#include <string>

namespace text {

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace text
