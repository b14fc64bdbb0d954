// SPDX-License-Identifier: GPL-3.0-or-later
// Inner types of the drawing surface, shared by its source files only.
#pragma once

#include "platform/gdi.h"

#include <QFont>
class QScreen;
#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QImage>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

inline QRgb ToQRgb(COLORREF c) {
    return 0xFF000000u | (QRgb(GetRValue(c)) << 16) | (QRgb(GetGValue(c)) << 8) | QRgb(GetBValue(c));
}
inline COLORREF FromQRgb(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }
inline QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The 32-bit formats whose bytes an opaque RGB32 pixel is in all of them:
// a surface draws on them in place.
inline bool HoldsRgb32(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}

// The size in pixels of a screen, {0, 0} for none.
CSize SizeOfScreen(const QScreen* s);

struct GdiBitmapObject {
    enum Kind { Device, Section };
    Kind kind = Device;
    bool stock = false;
    double scale = 1;  // Device: image pixels per bitmap pixel
    QSize size;  // Device: in bitmap pixels
    QImage image;  // Device: 32-bit pixels, top row first
    std::vector<std::uint8_t> info;  // Section: header and colour table
    std::vector<std::uint8_t> bits;  // Section: rows by the row rule
    CDC* selectedIn = nullptr;  // the memory context it is selected into
};

struct GdiPaletteObject {
    std::vector<PALETTEENTRY> entries;
    std::vector<CDC*> users;  // contexts it is selected into
    bool stock = false;
};

struct GdiFontObject {
    QFont font;  // for drawing; realised by Qt when first drawn
    QRawFont raw;  // its metrics, scaled from one font of the face
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent: the cell height
    double angle = 0;  // baseline rotation, degrees counter-clockwise
    // Exact advances of the ASCII characters, filled on first use (-1: not
    // yet). Without kerning their sum, rounded, is Qt's own advance of the
    // text, at a fraction of the cost of laying it out.
    mutable std::array<double, 128> ascii;

    GdiFontObject(const QFont& f, const QRawFont& scaled);
    int Width(const QString& text) const;
    // The glyphs of a line of text as drawing lays it out, baseline at 0:
    // the last few texts drawn keep theirs, so that drawing the same text
    // again (a card's text, frame after frame) is not shaped again. Empty
    // for text with control characters, which is drawn as it is.
    const QList<QGlyphRun>& GlyphRuns(const QString& text) const;

private:
    // The advance of an ASCII character, kept in ascii.
    double AsciiAdvance(ushort u) const;
    QList<QGlyphRun> RunOfGlyphs(const QString& text) const;
    struct ShapedText {
        QString text;
        QList<QGlyphRun> runs;
    };
    mutable std::array<ShapedText, 8> m_shaped;
    mutable std::size_t m_nextShaped = 0;
};

// The realised font for a spec: cached, so creating and measuring the same
// font again costs a lookup.
std::shared_ptr<const GdiFontObject> RealiseFont(const FontSpec& spec);
const FontSpec& DefaultFontSpec();

GdiBitmapObject* StockBitmap();
GdiPaletteObject* DefaultPalette();

// A DIB header read into what drawing and decoding need.
struct DibFormat {
    int width = 0;
    int height = 0;  // rows, always positive
    bool topDown = false;  // rows stored top row first
    int bitCount = 0;
    DWORD compression = BI_RGB;
    std::size_t rowBytes = 0;  // by the row rule
    DWORD sizeImage = 0;  // biSizeImage as stored
    int colorCount = 0;  // entries read from the colour table
    std::array<QRgb, 256> colors{};  // index -> colour (black past the table)
    const RGBQUAD* table = nullptr;
};

// Reads and checks a header; false for what cannot be drawn or decoded.
bool ReadDibFormat(const BITMAPINFO* pbmi, DibFormat* f);

// One decoded row of a run-length coded picture: pixels from `length` on
// were all skipped by the stream, so a row costs what was written in it.
struct RleRow {
    const std::int16_t* indices;  // colour index of pixels 0..length-1, -1 where skipped
    int length;
    int At(int x) const { return x < length ? indices[x] : -1; }
};

// Run-length coded index rows, decoded one storage row (bottom row first)
// at a time as the stream runs forwards: rows before the one asked for are
// passed over without being written, so reading rows in storage order
// costs one pass over the stream plus the pixels written. An earlier row
// starts the stream again.
class RleRowReader {
public:
    RleRowReader(const std::uint8_t* data, std::size_t size, int w, int h, bool rle4);
    // False when the row could not be allocated.
    bool IsValid() const { return m_row != nullptr; }
    // Storage row r (0 <= r < h), valid until the next call.
    RleRow Row(int r);

private:
    void Restart();
    // Carries out one command of the stream, writing its pixels when they
    // fall on the row being read.
    void Step(bool write);
    // Pixels are written left to right within a row (a delta only moves
    // right), so skipped ones are marked as the written end passes them.
    void Reach(int x) {
        while (m_length < x) m_row[std::size_t(m_length++)] = -1;
    }
    void Put(int v) {
        Reach(m_x);
        m_row[std::size_t(m_x++)] = std::int16_t(v);
        m_length = m_x;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_w, m_h;
    bool m_rle4;
    std::size_t m_i = 0;  // next command
    int m_x = 0, m_y = 0;  // where it writes
    bool m_done = false;
    int m_next = 0;  // first row whose commands have not been run
    std::unique_ptr<std::int16_t[]> m_row;
    int m_held = -1;  // the row in m_row
    int m_length = 0;  // its written length
};

// Appends the encoding of rows (bottom row first, w indices each) to out.
void EncodeRle(const std::uint8_t* indices, int w, int h, bool rle4, std::vector<std::uint8_t>* out);

// Largest stream a well-formed encoding of w x h pixels can take.
std::size_t MaxRleSize(int w, int h, bool rle4);
