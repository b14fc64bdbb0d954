// SPDX-License-Identifier: GPL-3.0-or-later
// The generated pictures, cursors and icons, included in the program as
// they are: each file is a 4-byte aligned block of read-only data that the
// pictures use in place.
#include "platform/resources.h"

#include <cstring>

// Expands one list, resource_blobs.inc, three times: into assembler that puts each file's bytes
// between a start label and an _end label, into declarations of those labels, and into the rows of
// kEntries. The lookups below scan these rows and return pointers into the program's own read-only
// data, so nothing is copied or freed. The three expansions must build the same label names from
// kind and id, or the program does not link.
#define NUVRA_BLOB(kind, id, path)                               \
    asm(".pushsection .rodata.nuvra_resources,\"a\",@progbits\n" \
        ".balign 4\n"                                            \
        ".globl nuvra_" #kind "_" #id                            \
        "\n"                                                     \
        ".hidden nuvra_" #kind "_" #id                           \
        "\n"                                                     \
        "nuvra_" #kind "_" #id                                   \
        ":\n"                                                    \
        ".incbin \"" path                                        \
        "\"\n"                                                   \
        ".globl nuvra_" #kind "_" #id                            \
        "_end\n"                                                 \
        ".hidden nuvra_" #kind "_" #id                           \
        "_end\n"                                                 \
        "nuvra_" #kind "_" #id                                   \
        "_end:\n"                                                \
        ".popsection\n");
#include "resource_blobs.inc"
#undef NUVRA_BLOB

// The arrays are declared without a size, so a block's length comes only from the distance to its
// _end label.
#define NUVRA_BLOB(kind, id, path)                        \
    extern "C" const unsigned char nuvra_##kind##_##id[]; \
    extern "C" const unsigned char nuvra_##kind##_##id##_end[];
#include "resource_blobs.inc"
#undef NUVRA_BLOB

namespace {

struct Entry {
    const char* kind;
    int id;
    const unsigned char* begin;
    // One past the last byte: the size is end - begin, and an address equal to end is outside the
    // block.
    const unsigned char* end;
};

const Entry kEntries[] = {
#define NUVRA_BLOB(kind, id, path) {#kind, id, nuvra_##kind##_##id, nuvra_##kind##_##id##_end},
#include "resource_blobs.inc"
#undef NUVRA_BLOB
};

ResourceData find(const char* kind, int id) {
    for (const Entry& e : kEntries)
        if (e.id == id && std::strcmp(e.kind, kind) == 0) return {e.begin, std::size_t(e.end - e.begin)};
    // No match gives an empty result, whose null data FindCursorResource tests for.
    return {};
}

}  // namespace

ResourceData FindBitmapResource(int id) { return find("bmp", id); }

bool IsProgramResource(const void* inside) {
    const auto* p = static_cast<const unsigned char*>(inside);
    for (const Entry& e : kEntries)
        if (p >= e.begin && p < e.end) return true;
    return false;
}

// Goes from an address back to its row, then looks up the same id under bmp2x. The address may lie
// anywhere inside the bitmap; null, or an address in a block of another kind, gives an empty
// result.
ResourceData FindDoubleSizeCompanion(const void* inside) {
    const auto* p = static_cast<const unsigned char*>(inside);
    for (const Entry& e : kEntries)
        if (p >= e.begin && p < e.end && std::strcmp(e.kind, "bmp") == 0) return find("bmp2x", e.id);
    return {};
}

CursorResource FindCursorResource(int id) {
    const ResourceData png = find("cur", id);
    if (!png.data) return {};
    return {png, 16, 14};
}

// Only the exact sizes 16, 32 and 64 are found: asking for 48 gives an empty result, not the
// nearest picture.
ResourceData FindIconResource(int id, int size) {
    if (size == 16) return find("ico16", id);
    if (size == 32) return find("ico32", id);
    if (size == 64) return find("ico64", id);
    return {};
}
