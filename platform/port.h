#pragma once
#include <QString>
#include <cstdint>

namespace platform {

// A port text is the name of a TCP service in the system's services table
// when it is one, otherwise a decimal number; empty text is port 0. Text
// that is neither reads as 0.
std::uint16_t portFromText(const QString& text);

}  // namespace platform
