// SPDX-License-Identifier: GPL-3.0-or-later
// Run-length coding of 4- and 8-bit DIB rows. A stream is a sequence of
// byte pairs: (n, v) with n > 0 repeats v n times (for 4 bits, v's two
// nibbles alternate); (0, 0) ends a line, (0, 1) ends the picture,
// (0, 2, dx, dy) moves the position, and (0, n >= 3) is followed by n
// literal pixels, padded to an even number of bytes.
#include "platform/gdi_internal.h"

#include <algorithm>
#include <new>

RleRowReader::RleRowReader(const std::uint8_t* data, std::size_t size, int w, int h, bool rle4)
    : m_data(data), m_size(data ? size : 0), m_w(w), m_h(h), m_rle4(rle4) {
    // Left uninitialised: only the written length of a row is ever read.
    if (w > 0 && h > 0) m_row.reset(new (std::nothrow) std::int16_t[std::size_t(w)]);
}

void RleRowReader::Restart() {
    m_i = 0;
    m_x = m_y = 0;
    m_done = false;
    m_next = 0;
}

RleRow RleRowReader::Row(int r) {
    if (r != m_held) {
        if (r < m_next) Restart();
        m_length = 0;
        while (!m_done && m_y < r) Step(false);
        while (!m_done && m_y == r) Step(true);
        m_held = r;
        m_next = r + 1;
    }
    return RleRow{m_row.get(), m_length};
}

void RleRowReader::Step(bool write) {
    if (m_y >= m_h || m_i + 2 > m_size) {
        m_done = true;
        return;
    }
    const std::uint8_t* data = m_data;
    const int n = data[m_i], v = data[m_i + 1];
    m_i += 2;
    if (n > 0) {  // a run; for 4 bits the two nibbles alternate
        const int count = std::min(n, m_w - m_x);
        if (!write) {
            m_x += count;
        } else if (!m_rle4) {
            for (int k = 0; k < count; ++k) Put(v);
        } else {
            for (int k = 0; k < count; ++k) Put((k & 1) ? (v & 0x0F) : (v >> 4));
        }
    } else if (v == 0) {  // end of line
        m_x = 0;
        ++m_y;
    } else if (v == 1) {  // end of picture
        m_done = true;
    } else if (v == 2) {  // delta
        if (m_i + 2 > m_size) {
            m_done = true;
            return;
        }
        m_x = std::min(m_w, m_x + data[m_i]);
        m_y += data[m_i + 1];
        m_i += 2;
    } else {  // v literal pixels, padded to an even number of bytes
        const std::size_t bytes = m_rle4 ? (std::size_t(v) + 1) / 2 : std::size_t(v);
        const std::size_t avail = std::min(bytes, m_size - m_i);
        const std::size_t present = m_rle4 ? std::min<std::size_t>(std::size_t(v), 2 * avail) : avail;
        const int count = int(std::min<std::size_t>(present, std::size_t(m_w - m_x)));
        const std::uint8_t* p = data + m_i;
        if (!write) {
            m_x += count;
        } else if (!m_rle4) {
            for (int k = 0; k < count; ++k) Put(p[k]);
        } else {
            for (int k = 0; k < count; ++k) Put((k & 1) ? (p[k / 2] & 0x0F) : (p[k / 2] >> 4));
        }
        m_i += bytes + (bytes & 1);
        if (m_i > m_size) m_done = true;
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
