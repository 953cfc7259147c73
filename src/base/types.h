// Basic value types shared by every subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// A zero-based array of unsigned bytes; empty when it has no elements.
using Bytes = std::vector<std::uint8_t>;

// Text inside the program is UTF-16 code units; U+0000 is an ordinary unit.
using Text = std::u16string;
using TextView = std::u16string_view;

}  // namespace launcher
