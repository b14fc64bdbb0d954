// Run-length coding of 4- and 8-bit DIB rows. A stream is a sequence of
// byte pairs: (n, v) with n > 0 repeats v n times (for 4 bits, v's two
// nibbles alternate); (0, 0) ends a line, (0, 1) ends the picture,
// (0, 2, dx, dy) moves the position, and (0, n >= 3) is followed by n
// literal pixels, padded to an even number of bytes.
#include "platform/gdi_internal.h"

#include <algorithm>

void DecodeRle(const std::uint8_t* data, std::size_t size, int w, int h, bool rle4,
               std::int16_t* indices) {
    if (!data || w <= 0 || h <= 0) return;
    std::size_t i = 0;
    int x = 0, y = 0;
    auto put = [&](int v) {
        if (x < w) indices[std::size_t(y) * std::size_t(w) + std::size_t(x++)] = std::int16_t(v);
    };
    while (y < h && i + 2 <= size) {
        const int n = data[i], v = data[i + 1];
        i += 2;
        if (n > 0) {
            if (x >= w) continue;
            for (int k = 0; k < n && x < w; ++k) put(rle4 ? ((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
            continue;
        }
        switch (v) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of picture
            return;
        case 2:  // delta
            if (i + 2 > size) return;
            x = std::min(w, x + data[i]);
            y += data[i + 1];
            i += 2;
            break;
        default: {  // literal pixels
            const std::size_t bytes = rle4 ? (std::size_t(v) + 1) / 2 : std::size_t(v);
            const std::size_t avail = std::min(bytes, size - i);
            for (int k = 0; k < v; ++k) {
                const std::size_t b = rle4 ? std::size_t(k) / 2 : std::size_t(k);
                if (b >= avail) break;
                put(rle4 ? ((k & 1) ? (data[i + b] & 0x0F) : (data[i + b] >> 4)) : data[i + b]);
            }
            i += bytes + (bytes & 1);
            if (i > size) return;
            break;
        }
        }
    }
}

namespace {

int RunAt(const std::uint8_t* p, int i, int w, int limit) {
    int run = 1;
    while (i + run < w && run < limit && p[i + run] == p[i]) ++run;
    return run;
}

void EncodeRow(const std::uint8_t* p, int w, bool rle4, std::vector<std::uint8_t>* out) {
    int i = 0;
    while (i < w) {
        const int run = RunAt(p, i, w, 255);
        if (run >= 3) {
            out->push_back(std::uint8_t(run));
            out->push_back(rle4 ? std::uint8_t((p[i] & 0x0F) << 4 | (p[i] & 0x0F)) : p[i]);
            i += run;
            continue;
        }
        // Literal pixels up to the next run worth encoding.
        int j = i;
        while (j < w && j - i < 255 && (j == i || RunAt(p, j, w, 3) < 3)) ++j;
        const int len = j - i;
        if (len < 3) {
            // Absolute mode needs at least 3 pixels: short pieces go as runs.
            while (i < j) {
                const int r = std::min(RunAt(p, i, w, 255), j - i);
                out->push_back(std::uint8_t(r));
                out->push_back(rle4 ? std::uint8_t((p[i] & 0x0F) << 4 | (p[i] & 0x0F)) : p[i]);
                i += r;
            }
            continue;
        }
        out->push_back(0);
        out->push_back(std::uint8_t(len));
        std::size_t bytes = 0;
        if (rle4) {
            for (int k = 0; k < len; k += 2) {
                const int hi = p[i + k] & 0x0F;
                const int lo = k + 1 < len ? (p[i + k + 1] & 0x0F) : 0;
                out->push_back(std::uint8_t(hi << 4 | lo));
                ++bytes;
            }
        } else {
            out->insert(out->end(), p + i, p + j);
            bytes = std::size_t(len);
        }
        if (bytes & 1) out->push_back(0);
        i = j;
    }
}

}  // namespace

void EncodeRle(const std::uint8_t* indices, int w, int h, bool rle4, std::vector<std::uint8_t>* out) {
    for (int y = 0; y < h; ++y) {
        EncodeRow(indices + std::size_t(y) * std::size_t(w), w, rle4, out);
        if (y + 1 < h) {
            out->push_back(0);
            out->push_back(0);
        }
    }
    out->push_back(0);
    out->push_back(1);
}

std::size_t MaxRleSize(int w, int h, bool) {
    if (w <= 0 || h <= 0) return 2;
    return std::size_t(h) * (2 * std::size_t(w) + 2) + 2;
}
