// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a table row's test, from what the row shows: letters and
// digits kept, a minus sign spelled out, anything else an underscore. The
// row's number in front keeps two rows that show the same apart.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

inline std::string CaseName(std::size_t row, std::string_view shows) {
    std::string name = std::to_string(row) + "_";
    for (const char ch : shows) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c))
            name += ch;
        else if (ch == '-')
            name += "minus";
        else if (name.back() != '_')
            name += '_';
    }
    return name;
}
