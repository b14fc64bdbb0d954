// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own resources, compiled into it: packed DIBs (header,
// colours, rows, without the file header), cursor and icon pictures.
#pragma once

#include <cstddef>

struct ResourceData {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// A packed DIB by bitmap id, or empty data when there is none.
ResourceData FindBitmapResource(int id);
// Whether an address lies in one of the program's own resources, whose
// contents never change while it runs.
bool IsProgramResource(const void* inside);
// The same picture drawn at twice the size, for screens of twice the
// resolution, as a packed DIB: found from any address inside the 1x
// picture's resource. Empty data when the address is in none, or that
// picture has no such companion.
ResourceData FindDoubleSizeCompanion(const void* inside);

// Cursor picture (PNG, 32 x 32) with its hot spot.
struct CursorResource {
    ResourceData png;
    int hotX = 0;
    int hotY = 0;
};
CursorResource FindCursorResource(int id);

// Icon picture by id and size in pixels (PNG): 16 or 32, and 64 (the 32
// one for screens of twice the resolution).
ResourceData FindIconResource(int id, int size);
