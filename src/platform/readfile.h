// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a small file whole, for files a user names: nothing beyond a
// limit is read, and a FIFO or a device never blocks or floods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class FileReadStatus { Ok, Missing, NotRegular, Denied, TooLarge, Unreadable };

struct FileRead {
    FileReadStatus status = FileReadStatus::Unreadable;
    std::string bytes;  // the content, when status is Ok
    std::uint64_t size = 0;  // the file's size, when it is a regular file
};

// A file larger than maxBytes is refused from its size alone, unread.
FileRead ReadSmallFile(const std::string& path, std::size_t maxBytes);

// Control characters other than tab and the line ends: what no text holds.
bool HasControlBytes(std::string_view text);
