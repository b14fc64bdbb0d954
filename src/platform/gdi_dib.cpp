// SPDX-License-Identifier: GPL-3.0-or-later
// Device-independent bitmaps: drawing scaled (nearest pixel, only what the
// clip box keeps), decoding, DIB sections and device bitmaps, and reading a
// bitmap back in any DIB format, run-length encoded included.
#include "platform/gdi_internal.h"
#include "platform/resources.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <list>
#include <new>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NUVRA_RUN24_SSSE3 1
#endif

namespace {

// Pixel x of a row, the depth known when compiled.
template <int Bits>
inline QRgb FetchAt(const DibFormat& f, const std::uint8_t* row, int x) {
    if constexpr (Bits == 1) {
        return f.colors[(row[x >> 3] >> (7 - (x & 7))) & 1];
    } else if constexpr (Bits == 4) {
        return f.colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
    } else if constexpr (Bits == 8) {
        return f.colors[row[x]];
    } else if constexpr (Bits == 16) {
        const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return qRgb(int(r << 3 | r >> 2), int(g << 3 | g >> 2), int(b << 3 | b >> 2));
    } else if constexpr (Bits == 24) {
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    } else {
        return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
}

inline QRgb Fetch(const DibFormat& f, const std::uint8_t* row, int x) {
    switch (f.bitCount) {
    case 1: return FetchAt<1>(f, row, x);
    case 4: return FetchAt<4>(f, row, x);
    case 8: return FetchAt<8>(f, row, x);
    case 16: return FetchAt<16>(f, row, x);
    case 24: return FetchAt<24>(f, row, x);
    default: return FetchAt<32>(f, row, x);
    }
}

// One row of an uncompressed picture: out[i] = pixel cols[i] of the row.
// Chosen once per draw, so that the depth is not decided at every pixel.
using RowCopy = void (*)(const DibFormat& f, const std::uint8_t* row, const int* cols, std::size_t n,
                         QRgb* out);

template <int Bits>
void CopyRow(const DibFormat& f, const std::uint8_t* row, const int* cols, std::size_t n, QRgb* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = FetchAt<Bits>(f, row, cols[i]);
}

// n consecutive 24-bit pixels from p.
void CopyBgr24(const std::uint8_t* p, std::size_t n, QRgb* out) {
    // Four pixels from three little-endian words: blue, green, red in
    // the low bytes is already the 0xAARRGGBB order.
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 4 <= n; i += 4, p += 12) {
            std::uint32_t w[3];
            std::memcpy(w, p, sizeof w);
            out[i] = 0xFF000000u | (w[0] & 0xFFFFFFu);
            out[i + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
            out[i + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
            out[i + 3] = 0xFF000000u | (w[2] >> 8);
        }
    for (; i < n; ++i, p += 3) out[i] = qRgb(p[2], p[1], p[0]);
}

#ifdef NUVRA_RUN24_SSSE3
// The same with byte shuffles, for processors that have them (the baseline
// build does not assume it). A 16-byte load is made only while 16 bytes of
// the run remain: the last row may end where a mapped file ends.
__attribute__((target("ssse3"))) void CopyBgr24Ssse3(const std::uint8_t* p, std::size_t n, QRgb* out) {
    // Bytes 0..11 of a register to four pixels, alpha byte zeroed.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16, p += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        __m128i* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), alpha));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), alpha));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), alpha));
    }
    // Four pixels use 12 of the 16 bytes loaded.
    for (; i + 6 <= n; i += 4, p += 12) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
    }
    CopyBgr24(p, n - i, out + i);
}

void CopyRun24Ssse3(const DibFormat&, const std::uint8_t* row, const int* cols, std::size_t n, QRgb* out) {
    CopyBgr24Ssse3(row + 3 * std::size_t(cols[0]), n, out);
}
#endif

// The same for consecutive columns from cols[0] (a picture drawn at its own
// width).
template <int Bits>
void CopyRun(const DibFormat& f, const std::uint8_t* row, const int* cols, std::size_t n, QRgb* out) {
    const int x0 = cols[0];
    if constexpr (Bits == 24) {
        CopyBgr24(row + 3 * std::size_t(x0), n, out);
    } else if constexpr (Bits == 32) {
        const std::uint8_t* p = row + 4 * std::size_t(x0);
        for (std::size_t i = 0; i < n; ++i, p += 4) out[i] = qRgb(p[2], p[1], p[0]);
    } else if constexpr (Bits == 8) {
        const std::uint8_t* p = row + x0;
        for (std::size_t i = 0; i < n; ++i) out[i] = f.colors[p[i]];
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = FetchAt<Bits>(f, row, x0 + int(i));
    }
}

RowCopy ChooseRowCopy(int bitCount, bool consecutive) {
    switch (bitCount) {
    case 24: {
        if (!consecutive) return CopyRow<24>;
#ifdef NUVRA_RUN24_SSSE3
        static const RowCopy run = __builtin_cpu_supports("ssse3") ? CopyRun24Ssse3 : CopyRun<24>;
        return run;
#else
        return CopyRun<24>;
#endif
    }
    case 32: return consecutive ? CopyRun<32> : CopyRow<32>;
    case 16: return consecutive ? CopyRun<16> : CopyRow<16>;
    case 8: return consecutive ? CopyRun<8> : CopyRow<8>;
    case 4: return consecutive ? CopyRun<4> : CopyRow<4>;
    default: return consecutive ? CopyRun<1> : CopyRow<1>;
    }
}

bool IsCompressed(const DibFormat& f) { return f.compression == BI_RLE4 || f.compression == BI_RLE8; }

// A destination or source extent along one axis, made positive: mirrored
// when exactly one of the two was negative.
struct Span {
    long long at, size;
};
Span Positive(long long at, long long size) { return size < 0 ? Span{at + size, -size} : Span{at, size}; }

// The source column of each destination column from l to r (-1 outside
// the picture): nearest pixel, mirrored or not.
std::vector<int> SourceColumns(long long l, long long r, Span d, Span s, bool mirror, int width) {
    std::vector<int> cols(std::size_t(r - l));
    for (long long x = l; x < r; ++x) {
        long long si = (x - d.at) * s.size / d.size;
        if (mirror) si = s.size - 1 - si;
        const long long sx = s.at + si;
        cols[std::size_t(x - l)] = (sx >= 0 && sx < width) ? int(sx) : -1;
    }
    return cols;
}

// The columns inside the picture are one run (the mapping is monotonic):
// [first, last) of cols, empty when none is; consecutive when it is a run
// of consecutive source pixels (a picture drawn at its own width).
struct ColumnRun {
    std::size_t first = 0, last = 0;
    bool consecutive = false;
};
ColumnRun InsidePicture(const std::vector<int>& cols) {
    ColumnRun run{0, cols.size()};
    while (run.first < run.last && cols[run.first] < 0) ++run.first;
    while (run.last > run.first && cols[run.last - 1] < 0) --run.last;
    run.consecutive = run.first < run.last &&
                      cols[run.last - 1] - cols[run.first] == int(run.last - 1 - run.first) &&
                      (run.last - run.first == 1 || cols[run.first + 1] == cols[run.first] + 1);
    return run;
}

// The storage row that destination row y is drawn from (nearest pixel,
// mirrored or not), or -1 outside the picture.
long long StorageRow(long long y, Span d, Span s, bool mirror, const DibFormat& f) {
    long long sj = (y - d.at) * s.size / d.size;
    if (mirror) sj = s.size - 1 - sj;
    const long long sr = f.topDown ? s.at + sj : s.at + s.size - 1 - sj;
    return sr >= 0 && sr < f.height ? sr : -1;
}

// A decoded coded row's pixels put into out, where the stream wrote them.
void PutCodedRow(const RleRow& row, const std::vector<int>& cols, const ColumnRun& run, const DibFormat& f,
                 QRgb* out) {
    for (std::size_t i = run.first; i < run.last; ++i)
        if (const int v = row.At(cols[i]); v >= 0) out[i] = f.colors[std::size_t(v)];
}

// Draws the source rectangle of a DIB scaled onto the destination rectangle,
// touching only pixels inside bounds. Negative sizes mirror.
void DrawDib(QImage* target, const CRect& bounds, long long xD, long long yD, long long dW, long long dH,
             long long xS, long long yS, long long sW, long long sH, const std::uint8_t* bits,
             std::size_t compressedSize, const DibFormat& f) {
    if (!target || !bits || dW == 0 || dH == 0 || sW == 0 || sH == 0) return;
    const bool mirrorX = (dW < 0) != (sW < 0), mirrorY = (dH < 0) != (sH < 0);
    const Span dx = Positive(xD, dW), dy = Positive(yD, dH), sx = Positive(xS, sW), sy = Positive(yS, sH);

    const long long l = std::max<long long>(dx.at, bounds.left),
                    r = std::min<long long>(dx.at + dx.size, bounds.right);
    const long long t = std::max<long long>(dy.at, bounds.top),
                    b = std::min<long long>(dy.at + dy.size, bounds.bottom);
    if (l >= r || t >= b) return;

    const std::vector<int> cols = SourceColumns(l, r, dx, sx, mirrorX, f.width);
    const ColumnRun run = InsidePicture(cols);
    if (run.first == run.last) return;
    // A scaled row of a deep picture reads the run of source pixels it
    // picks from converted at once, then picks: a pixel is converted once,
    // not at every column it covers.
    const int lo = std::min(cols[run.first], cols[run.last - 1]),
              hi = std::max(cols[run.first], cols[run.last - 1]);
    const bool pick = !run.consecutive && (f.bitCount == 24 || f.bitCount == 32) && !IsCompressed(f);
    const RowCopy copy = ChooseRowCopy(f.bitCount, run.consecutive || pick);
    std::vector<QRgb> converted(pick ? std::size_t(hi - lo + 1) : 0);
    // Coded rows are decoded as they are reached, only those drawn.
    std::optional<RleRowReader> rle;
    if (IsCompressed(f)) {
        rle.emplace(bits, compressedSize, f.width, f.height, f.compression == BI_RLE4);
        if (!rle->IsValid()) return;
    }

    // Rows go in the order they are stored, so that the picture is read
    // forwards: a bottom-up picture drawn upright is drawn from the bottom.
    const bool upward = f.topDown == mirrorY;
    uchar* const targetBits = target->bits();
    const qsizetype targetStride = target->bytesPerLine();
    const std::size_t n = run.last - run.first;
    const QRgb* drawn = nullptr;  // the last row drawn, from storage row drawnFrom
    long long drawnFrom = -1;
    for (long long k = 0; k < b - t; ++k) {
        const long long y = upward ? b - 1 - k : t + k;
        const long long sr = StorageRow(y, dy, sy, mirrorY, f);
        if (sr < 0) continue;
        QRgb* out = reinterpret_cast<QRgb*>(targetBits + y * targetStride) + l + run.first;
        if (sr == drawnFrom) {
            // An enlarged picture's row again.
            std::memcpy(out, drawn, n * sizeof(QRgb));
        } else if (rle) {
            PutCodedRow(rle->Row(int(sr)), cols, run, f, out - run.first);
        } else if (pick) {
            copy(f, bits + std::size_t(sr) * f.rowBytes, &lo, converted.size(), converted.data());
            for (std::size_t i = 0; i < n; ++i) out[i] = converted[std::size_t(cols[run.first + i] - lo)];
        } else {
            copy(f, bits + std::size_t(sr) * f.rowBytes, cols.data() + run.first, n, out);
        }
        // A coded row may leave pixels as they were: only plain rows repeat.
        if (!rle) {
            drawn = out;
            drawnFrom = sr;
        }
    }
}

// A picture reduced below its own size, area-averaged: every source pixel
// counts towards the device pixel it falls in, so that no line of it is
// lost, as with nearest pixels or a smoothing filter of two by two.
QImage Reduce(long long dW, long long dH, long long xS, long long yS, long long sW, long long sH,
              const std::uint8_t* bits, std::size_t compressedSize, const DibFormat& f) {
    QImage whole(int(sW), int(sH), QImage::Format_RGB32);
    whole.fill(0xFF000000u);
    DrawDib(&whole, CRect(0, 0, int(sW), int(sH)), 0, 0, sW, sH, xS, yS, sW, sH, bits, compressedSize, f);
    return whole.scaled(int(dW), int(dH), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// The program's own pictures never change: each reduction is made once for
// the scale it is drawn at and kept, the least recently drawn going first
// past a bound (what a small window's pictures take, a few times over).
class ReducedPictures {
public:
    const QImage& Get(long long dW, long long dH, long long xS, long long yS, long long sW, long long sH,
                      const std::uint8_t* bits, std::size_t compressedSize, const DibFormat& f) {
        const Key key{bits, xS, yS, sW, sH, dW, dH};
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->key == key) {
                m_kept.splice(m_kept.begin(), m_kept, it);
                return m_kept.front().image;
            }
        m_kept.push_front({key, Reduce(dW, dH, xS, yS, sW, sH, bits, compressedSize, f)});
        m_bytes += std::size_t(m_kept.front().image.sizeInBytes());
        while (m_bytes > kBound && m_kept.size() > 1) {
            m_bytes -= std::size_t(m_kept.back().image.sizeInBytes());
            m_kept.pop_back();
        }
        return m_kept.front().image;
    }

private:
    static constexpr std::size_t kBound = 8u << 20;
    struct Key {
        const std::uint8_t* bits;
        long long xS, yS, sW, sH, dW, dH;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        QImage image;
    };
    std::list<Kept> m_kept;
    std::size_t m_bytes = 0;
};

// Draws the source rectangle reduced onto the destination, within bounds.
void DrawReduced(QImage* target, const CRect& bounds, long long xD, long long yD, long long dW, long long dH,
                 long long xS, long long yS, long long sW, long long sH, const std::uint8_t* bits,
                 std::size_t compressedSize, const DibFormat& f) {
    const CRect reach = bounds & CRect(int(xD), int(yD), int(xD + dW), int(yD + dH));
    if (reach.IsRectEmpty()) return;
    static ReducedPictures kept;
    QImage made;
    const QImage* reduced = &made;
    if (IsProgramResource(bits))
        reduced = &kept.Get(dW, dH, xS, yS, sW, sH, bits, compressedSize, f);
    else
        made = Reduce(dW, dH, xS, yS, sW, sH, bits, compressedSize, f);
    const std::size_t bytes = std::size_t(reach.Width()) * sizeof(QRgb);
    for (int y = reach.top; y < reach.bottom; ++y)
        std::memcpy(reinterpret_cast<QRgb*>(target->scanLine(y)) + reach.left,
                    reinterpret_cast<const QRgb*>(reduced->constScanLine(int(y - yD))) + (reach.left - xD),
                    bytes);
}

// DrawDib onto a target of another resolution: pixel for pixel where the
// sizes agree, and by nearest pixels where the picture is enlarged by less
// than half again (each of its pixels then covers one or two device pixels,
// the filter would cost more than it shows); else the part of the picture
// the bounds reach is cut out at its own size and drawn smoothly scaled,
// placed at the unrounded destination (widened to the rounded one) so that
// what lies inside it stays level with what the surface draws beside it.
void DrawDibAtScale(QImage* target, const CRect& bounds, long long xD, long long yD, long long dW,
                    long long dH, long long xS, long long yS, long long sW, long long sH,
                    const std::uint8_t* bits, std::size_t compressedSize, const DibFormat& f,
                    const QRectF& exact) {
    const bool nearest = dW >= sW && dH >= sH && 2 * dW <= 3 * sW && 2 * dH <= 3 * sH;
    if (!target || dW <= 0 || dH <= 0 || sW <= 0 || sH <= 0 || nearest) {
        DrawDib(target, bounds, xD, yD, dW, dH, xS, yS, sW, sH, bits, compressedSize, f);
        return;
    }
    if (dW < sW && dH < sH) {
        DrawReduced(target, bounds, xD, yD, dW, dH, xS, yS, sW, sH, bits, compressedSize, f);
        return;
    }
    const CRect reach = bounds & CRect(int(xD), int(yD), int(xD + dW), int(yD + dH));
    if (reach.IsRectEmpty()) return;
    // The source columns and rows (from the top of the source rectangle)
    // under the reached part, with one more each way for the filter.
    const long long a = std::max(0LL, (reach.left - xD) * sW / dW - 1);
    const long long b = std::min(sW, (reach.right - xD) * sW / dW + 2);
    const long long c = std::max(0LL, (reach.top - yD) * sH / dH - 1);
    const long long d = std::min(sH, (reach.bottom - yD) * sH / dH + 2);
    if (a >= b || c >= d) return;
    // Every pixel of it is written: its rows and columns lie in the picture.
    QImage part(int(b - a), int(d - c), QImage::Format_RGB32);
    // Rows are stored bottom first unless the picture is top-down.
    const long long ySub = f.topDown ? yS + c : yS + sH - d;
    DrawDib(&part, CRect(0, 0, part.width(), part.height()), 0, 0, part.width(), part.height(), xS + a, ySub,
            b - a, d - c, bits, compressedSize, f);
    QPainter p(target);
    p.setClipRect(ToQRect(reach));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Never short of the rounded destination: its edge pixels are the
    // picture's too.
    const QRectF place = exact.united(QRectF(xD, yD, dW, dH));
    const double sx = place.width() / sW, sy = place.height() / sH;
    p.drawImage(QRectF(place.x() + a * sx, place.y() + c * sy, (b - a) * sx, (d - c) * sy), part);
}

std::size_t TrustedCompressedSize(const DibFormat& f) {
    return f.sizeImage ? f.sizeImage : MaxRleSize(f.width, f.height, f.compression == BI_RLE4);
}

// Colour -> table index: the first exact match, else the nearest. Pixels
// come in runs of one colour, and a picture read back from a bitmap made
// from the same table holds only its colours: the last answer and a small
// open-addressed table of answers make most lookups a compare or two.
class IndexMapper {
public:
    explicit IndexMapper(const DibFormat& f) : m_f(f) {
        for (int i = 0; i < m_f.colorCount; ++i) {
            Slot& s = Find(m_f.colors[std::size_t(i)] | 0xFF000000u);
            if (s.key == 0) Remember(s, m_f.colors[std::size_t(i)] | 0xFF000000u, std::uint8_t(i));
        }
    }
    std::uint8_t operator()(QRgb c) {
        c |= 0xFF000000u;
        if (c == m_lastColour) return m_lastIndex;
        Slot& s = Find(c);
        const std::uint8_t index = s.key == c ? s.index : Nearest(c);
        if (s.key == 0 && m_used < kRemembered) Remember(s, c, index);
        m_lastColour = c;
        m_lastIndex = index;
        return index;
    }

private:
    // Keys are opaque colours, so 0 marks a free slot; the table is never
    // more than three quarters full.
    struct Slot {
        QRgb key = 0;
        std::uint8_t index = 0;
    };
    static constexpr std::size_t kSlots = 1024;
    static constexpr int kRemembered = 768;

    Slot& Find(QRgb c) {
        std::size_t i = (c * 0x9E3779B1u) >> 22;
        while (m_slots[i].key != 0 && m_slots[i].key != c) i = (i + 1) & (kSlots - 1);
        return m_slots[i];
    }
    void Remember(Slot& s, QRgb c, std::uint8_t index) {
        s.key = c;
        s.index = index;
        ++m_used;
    }
    std::uint8_t Nearest(QRgb c) const {
        int best = 0;
        long long bestD = -1;
        for (int i = 0; i < m_f.colorCount; ++i) {
            const QRgb e = m_f.colors[std::size_t(i)];
            const long long dr = qRed(e) - qRed(c), dg = qGreen(e) - qGreen(c), db = qBlue(e) - qBlue(c);
            const long long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return std::uint8_t(best);
    }

    const DibFormat& m_f;
    std::array<Slot, kSlots> m_slots{};
    int m_used = 0;
    QRgb m_lastColour = 0;
    std::uint8_t m_lastIndex = 0;
};

// Storage row r of a bitmap's pixels as a picture of format f would hold
// them: black where the bitmap is smaller.
void FetchStorageRow(const QImage& src, const DibFormat& f, int r, std::vector<QRgb>* line) {
    line->assign(std::size_t(f.width), qRgb(0, 0, 0));
    const int iy = f.topDown ? r : f.height - 1 - r;
    if (iy < 0 || iy >= src.height()) return;
    const auto* p = reinterpret_cast<const QRgb*>(src.constScanLine(iy));
    std::copy(p, p + std::min(f.width, src.width()), line->begin());
}

}  // namespace

bool ReadDibFormat(const BITMAPINFO* pbmi, DibFormat* f) {
    if (!pbmi || !f) return false;
    BITMAPINFOHEADER h;  // copied: a header inside a file or resource may sit unaligned
    std::memcpy(&h, pbmi, sizeof h);
    if (h.biSize < 40 || h.biSize > 4096) return false;
    if (!IsDibSizeSupported(h.biWidth, h.biHeight)) return false;
    const long long w = h.biWidth, hh = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
    }
    switch (h.biCompression) {
    case BI_RGB: break;
    case BI_RLE8:
        if (h.biBitCount != 8 || h.biHeight < 0) return false;
        break;
    case BI_RLE4:
        if (h.biBitCount != 4 || h.biHeight < 0) return false;
        break;
    default: return false;
    }
    f->width = int(w);
    f->height = int(hh);
    f->topDown = h.biHeight < 0;
    f->bitCount = h.biBitCount;
    f->compression = h.biCompression;
    f->rowBytes = ((std::size_t(w) * h.biBitCount + 31) / 32) * 4;
    f->sizeImage = h.biSizeImage;
    f->colorCount = 0;
    f->table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(pbmi) + h.biSize);
    if (h.biBitCount <= 8) {
        // Only the indices the depth can hold: those past the table are black.
        const DWORD full = 1u << h.biBitCount;
        f->colorCount = int(h.biClrUsed ? std::min(h.biClrUsed, full) : full);
        for (int i = 0; i < f->colorCount; ++i)
            f->colors[std::size_t(i)] = qRgb(f->table[i].rgbRed, f->table[i].rgbGreen, f->table[i].rgbBlue);
        std::fill(f->colors.begin() + f->colorCount, f->colors.begin() + full, qRgb(0, 0, 0));
    }
    return true;
}

bool DecodeDib(const BITMAPINFO* pbmi, const void* bits, std::size_t bitsSize, QImage* out) {
    DibFormat f;
    if (!out || !bits || !ReadDibFormat(pbmi, &f)) return false;
    const auto* data = static_cast<const std::uint8_t*>(bits);
    if (!IsCompressed(f) && bitsSize / f.rowBytes < std::size_t(f.height)) return false;
    QImage img(f.width, f.height, QImage::Format_RGB32);
    if (img.isNull()) return false;
    if (IsCompressed(f)) {
        RleRowReader rle(data, bitsSize, f.width, f.height, f.compression == BI_RLE4);
        if (!rle.IsValid()) return false;
        for (int sr = 0; sr < f.height; ++sr) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(f.height - 1 - sr));
            const RleRow row = rle.Row(sr);
            for (int x = 0; x < f.width; ++x) line[x] = f.colors[std::size_t(std::max(row.At(x), 0))];
        }
    } else {
        for (int sr = 0; sr < f.height; ++sr) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(f.topDown ? sr : f.height - 1 - sr));
            const std::uint8_t* row = data + std::size_t(sr) * f.rowBytes;
            for (int x = 0; x < f.width; ++x) line[x] = Fetch(f, row, x);
        }
    }
    *out = std::move(img);
    return true;
}

std::size_t PackedDibBitsOffset(const void* packed, std::size_t size) {
    BITMAPINFOHEADER h;
    if (!packed || size < sizeof h) return 0;
    std::memcpy(&h, packed, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size) return 0;
    std::uint64_t colours = h.biClrUsed;
    if (colours == 0 && h.biBitCount <= 8) colours = std::uint64_t(1) << h.biBitCount;
    std::uint64_t offset = h.biSize + colours * sizeof(RGBQUAD);
    if (h.biCompression == 3 /* BI_BITFIELDS */ && h.biSize == sizeof h) offset += 3 * sizeof(DWORD);
    return offset <= size ? std::size_t(offset) : 0;
}

bool DecodePackedDib(const void* packed, std::size_t size, QImage* out) {
    const std::size_t offset = PackedDibBitsOffset(packed, size);
    if (offset == 0) return false;
    return DecodeDib(static_cast<const BITMAPINFO*>(packed),
                     static_cast<const std::uint8_t*>(packed) + offset, size - offset, out);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT, DWORD rop) {
    DibFormat f;
    if (!hdc || !lpBits || rop != SRCCOPY || !ReadDibFormat(lpbmi, &f)) return 0;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;
    const int lines = srcHeight < 0 ? -srcHeight : srcHeight;
    if (const double k = hdc->DeviceScale(); k != 1) {
        // At the device's resolution, from the picture drawn at twice the
        // size where the program has one and the device is nearer to it.
        const std::uint8_t* bits = static_cast<const std::uint8_t*>(lpBits);
        int m = 1;
        if (k >= 1.25) {
            const ResourceData two = FindDoubleSizeCompanion(lpBits);
            DibFormat f2;
            if (two.data && ReadDibFormat(reinterpret_cast<const BITMAPINFO*>(two.data), &f2) &&
                f2.width == 2 * f.width && f2.height == 2 * f.height && !IsCompressed(f2)) {
                const std::size_t offset = PackedDibBitsOffset(two.data, two.size);
                if (offset != 0 && offset + f2.rowBytes * std::size_t(f2.height) <= two.size) {
                    bits = two.data + offset;
                    f = f2;
                    m = 2;
                }
            }
        }
        const int l = hdc->ToDevice(xDest), t = hdc->ToDevice(yDest);
        DrawDibAtScale(hdc->Target(), hdc->DeviceBounds(), l, t, hdc->ToDevice(xDest + destWidth) - l,
                       hdc->ToDevice(yDest + destHeight) - t, (long long)xSrc * m, (long long)ySrc * m,
                       (long long)srcWidth * m, (long long)srcHeight * m, bits, TrustedCompressedSize(f), f,
                       QRectF(xDest * k, yDest * k, destWidth * k, destHeight * k));
        return lines;
    }
    DrawDib(hdc->Target(), hdc->DrawBounds(), xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
            srcHeight, static_cast<const std::uint8_t*>(lpBits), TrustedCompressedSize(f), f);
    return lines;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT, void** ppvBits, void*, DWORD) {
    if (ppvBits) *ppvBits = nullptr;
    DibFormat f;
    if (!ReadDibFormat(pbmi, &f) || IsCompressed(f)) return nullptr;
    auto* b = new (std::nothrow) GdiBitmapObject;
    if (!b) return nullptr;
    b->kind = GdiBitmapObject::Section;
    try {
        b->info.resize(40 + 4 * std::size_t(f.colorCount));
        b->bits.assign(f.rowBytes * std::size_t(f.height), 0);
    } catch (const std::bad_alloc&) {
        delete b;
        return nullptr;
    }
    std::memcpy(b->info.data(), &pbmi->bmiHeader, 40);
    reinterpret_cast<BITMAPINFOHEADER*>(b->info.data())->biSize = 40;
    if (f.colorCount) std::memcpy(b->info.data() + 40, f.table, 4 * std::size_t(f.colorCount));
    if (ppvBits) *ppvBits = b->bits.data();
    return b;
}

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* pbmih, DWORD init, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT) {
    if (!pbmih) return nullptr;
    BITMAPINFOHEADER hd;
    std::memcpy(&hd, pbmih, sizeof hd);
    if (!IsDibSizeSupported(hd.biWidth, hd.biHeight)) return nullptr;
    const long long w = hd.biWidth, h = hd.biHeight < 0 ? -(long long)hd.biHeight : hd.biHeight;
    auto* b = new (std::nothrow) GdiBitmapObject;
    if (!b) return nullptr;
    b->image = QImage(int(w), int(h), QImage::Format_RGB32);
    if (b->image.isNull()) {
        delete b;
        return nullptr;
    }
    b->image.fill(0xFF000000u);
    DibFormat f;
    if ((init & CBM_INIT) && pjBits && ReadDibFormat(pbmi, &f))
        DrawDib(&b->image, CRect(0, 0, int(w), int(h)), 0, 0, f.width, f.height, 0, 0, f.width, f.height,
                static_cast<const std::uint8_t*>(pjBits), TrustedCompressedSize(f), f);
    return b;
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi, UINT) {
    if (!hbm || !lpbmi || lpbmi->bmiHeader.biSize < 40) return 0;
    QImage sectionImage;
    const QImage* src = &hbm->image;
    if (hbm->kind == GdiBitmapObject::Section) {
        if (!DecodeDib(reinterpret_cast<const BITMAPINFO*>(hbm->info.data()), hbm->bits.data(),
                       hbm->bits.size(), &sectionImage))
            return 0;
        src = &sectionImage;
    }
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biBitCount == 0) {  // asks for the bitmap's own format
        h.biWidth = src->width();
        h.biHeight = src->height();
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(src->width()) * 4u * DWORD(src->height());
        h.biClrUsed = 0;
        return 1;
    }
    DibFormat f;
    if (!ReadDibFormat(lpbmi, &f)) return 0;
    if (start >= UINT(f.height)) return 0;
    const int lines = int(std::min<UINT>(cLines, UINT(f.height) - start));
    if (lines <= 0) return 0;

    std::vector<QRgb> line;
    if (IsCompressed(f)) {
        std::vector<std::uint8_t> idx(std::size_t(f.width) * std::size_t(lines));
        IndexMapper map(f);
        for (int k = 0; k < lines; ++k) {
            FetchStorageRow(*src, f, int(start) + k, &line);
            std::uint8_t* row = idx.data() + std::size_t(k) * std::size_t(f.width);
            for (int x = 0; x < f.width; ++x) row[x] = map(line[std::size_t(x)]);
        }
        std::vector<std::uint8_t> stream;
        EncodeRle(idx.data(), f.width, lines, f.compression == BI_RLE4, &stream);
        if (lpvBits) {
            if (h.biSizeImage < stream.size()) return 0;  // would not fit the caller's buffer
            std::memcpy(lpvBits, stream.data(), stream.size());
        }
        h.biSizeImage = DWORD(stream.size());
        return lines;
    }

    if (!lpvBits) {
        h.biSizeImage = DWORD(f.rowBytes * std::size_t(f.height));
        return lines;
    }
    auto* out = static_cast<std::uint8_t*>(lpvBits);
    std::optional<IndexMapper> map;
    if (f.bitCount <= 8) map.emplace(f);
    for (int k = 0; k < lines; ++k) {
        std::uint8_t* row = out + std::size_t(k) * f.rowBytes;
        std::memset(row, 0, f.rowBytes);
        FetchStorageRow(*src, f, int(start) + k, &line);
        const QRgb* c = line.data();
        const int w = f.width;
        switch (f.bitCount) {
        case 1:
            for (int x = 0; x < w; ++x) row[x >> 3] |= std::uint8_t(((*map)(c[x]) & 1) << (7 - (x & 7)));
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                row[x >> 1] |= std::uint8_t(((*map)(c[x]) & 0x0F) << ((x & 1) ? 0 : 4));
            break;
        case 8:
            for (int x = 0; x < w; ++x) row[x] = (*map)(c[x]);
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const unsigned v = unsigned(qRed(c[x]) >> 3) << 10 | unsigned(qGreen(c[x]) >> 3) << 5 |
                                   unsigned(qBlue(c[x]) >> 3);
                row[2 * x] = std::uint8_t(v);
                row[2 * x + 1] = std::uint8_t(v >> 8);
            }
            break;
        default: {
            const int bytes = f.bitCount / 8;  // 24 or 32; the fourth byte stays 0
            for (int x = 0; x < w; ++x) {
                row[bytes * x] = std::uint8_t(qBlue(c[x]));
                row[bytes * x + 1] = std::uint8_t(qGreen(c[x]));
                row[bytes * x + 2] = std::uint8_t(qRed(c[x]));
            }
            break;
        }
        }
    }
    return lines;
}
