// SPDX-License-Identifier: GPL-3.0-or-later
#include "art.h"

#include <QFontDatabase>
#include <QtEndian>

#include <cstring>

namespace art {

namespace {

// Converts between QImage and packed DIBs, maps pictures to a palette and loads the drawing fonts.
// Both pack functions write the header through putHeader, then any colour table, then the rows
// from the bottom up, and unpackDib reads the same layout back by fixed offsets. They share this
// row size, which rounds up to whole 4-byte units, so writer and reader agree on where each row
// starts. quantize yields the 8-bit indexed images that packDibIndexed expects.
int rowBytes(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// The fields add up to 40 bytes, and unpackDib reads width at 4, height at 8, bit count at 14 and
// colours used at 32, so their order and sizes must not change. A positive height marks the rows
// as bottom-up.
void putHeader(QByteArray& out, int width, int height, int bitCount, std::uint32_t imageSize) {
    put32(out, 40);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));
    put16(out, 1);
    put16(out, std::uint16_t(bitCount));
    put32(out, 0);  // BI_RGB
    put32(out, imageSize);
    put32(out, 3780);  // 96 dpi
    put32(out, 3780);
    put32(out, 0);  // every colour of the full table is used
    put32(out, 0);
}

// Does no bounds check; the caller must make sure that at + 4 bytes exist.
std::uint32_t get32(const QByteArray& in, int at) {
    return qFromLittleEndian<std::uint32_t>(in.constData() + at);
}

}  // namespace

// Stops at the first file that fails to load or has no family, leaving the caller's Fonts
// unchanged. The files of one family are registered together, and the bold and italic flags then
// select the face.
bool loadFonts(const QString& dir, Fonts& fonts) {
    QString serif, sans;
    for (const char* file :
         {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-BoldItalic.ttf",
          "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(dir + "/" + file);
        if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) return false;
        (QByteArray(file).startsWith("LiberationSerif") ? serif : sans) =
            QFontDatabase::applicationFontFamilies(id).first();
    }
    auto make = [](const QString& family, bool bold, bool italic) {
        QFont f(family);
        f.setBold(bold);
        f.setItalic(italic);
        // Asks for unhinted outlines, so letter shapes aren't adjusted to the pixel grid of one
        // size.
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    };
    fonts.serifBoldItalic = make(serif, true, true);
    fonts.serifBold = make(serif, true, false);
    fonts.sansBold = make(sans, true, false);
    fonts.sans = make(sans, false, false);
    return true;
}

QByteArray packDib24(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    // A crank frame 306 pixels wide needs 918 bytes a row, which is rounded up to 920.
    const int stride = rowBytes(w, 24);
    QByteArray out;
    putHeader(out, w, h, 24, std::uint32_t(stride) * std::uint32_t(h));
    // One buffer serves all rows: the loop overwrites the same 3 * w bytes each time and the
    // padding after them stays zero.
    QByteArray row(stride, '\0');
    for (int y = h - 1; y >= 0; --y) {
        const uchar* src = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // RGB888 holds red, green, blue, while a DIB holds blue, green, red, so the outer two
            // bytes change places.
            row[3 * x] = char(src[3 * x + 2]);
            row[3 * x + 1] = char(src[3 * x + 1]);
            row[3 * x + 2] = char(src[3 * x]);
        }
        out.append(row);
    }
    return out;
}

QByteArray packDibIndexed(const QImage& image, int bitCount) {
    Q_ASSERT(image.format() == QImage::Format_Indexed8);
    Q_ASSERT(bitCount == 4 || bitCount == 8);
    const int w = image.width(), h = image.height();
    const int colours = 1 << bitCount;
    const int stride = rowBytes(w, bitCount);
    QByteArray out;
    putHeader(out, w, h, bitCount, std::uint32_t(stride) * std::uint32_t(h));
    const QVector<QRgb> table = image.colorTable();
    for (int i = 0; i < colours; ++i) {
        // The header's zero colour count promises a full table of 16 or 256 entries, so a shorter
        // palette is filled up with black; otherwise the pixel rows would start too early. Alpha
        // isn't kept.
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append('\0');
    }
    for (int y = h - 1; y >= 0; --y) {
        // A fresh zeroed row is needed each time, because 4-bit pixels are merged into their byte
        // with OR.
        QByteArray row(stride, '\0');
        const uchar* src = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar index = src[x];
            Q_ASSERT(index < colours);
            if (bitCount == 8)
                row[x] = char(index);
            else
                row[x / 2] = char(uchar(row[x / 2]) | (x % 2 ? index : index << 4));
        }
        out.append(row);
    }
    return out;
}

QImage unpackDib(const QByteArray& dib) {
    // The size is tested first, since the reads below reach into the 40 header bytes. Input that
    // is refused gives a null image.
    if (dib.size() < 40 || get32(dib, 0) != 40) return {};
    const int w = int(get32(dib, 4)), h = int(get32(dib, 8));
    const int bits = qFromLittleEndian<std::uint16_t>(dib.constData() + 14);
    const int used = int(get32(dib, 32));
    // A zero count in the header means the full table for that depth; 24-bit files have none.
    const int colours = bits <= 8 ? (used ? used : 1 << bits) : 0;
    const int stride = rowBytes(w, bits);
    const int rows = 40 + 4 * colours;
    if (w <= 0 || h <= 0 || dib.size() < rows + stride * h) return {};
    QImage out(w, h, QImage::Format_RGB32);
    auto colour = [&](int i) {
        const uchar* q = reinterpret_cast<const uchar*>(dib.constData()) + 40 + 4 * i;
        return qRgb(q[2], q[1], q[0]);
    };
    for (int y = 0; y < h; ++y) {
        // Row 0 of the image is the last one stored, hence the count back from h - 1.
        const uchar* src = reinterpret_cast<const uchar*>(dib.constData()) + rows + stride * (h - 1 - y);
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (bits == 24)
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            else if (bits == 8)
                dst[x] = colour(src[x]);
            else if (bits == 4)
                dst[x] = colour(x % 2 ? src[x / 2] & 15 : src[x / 2] >> 4);
        }
    }
    return out;
}

// The order matters: the icon code picks colours by index, such as 0 for black and 15 for white,
// and turns entry 5 into the transparent one.
QVector<QRgb> vgaPalette() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

QImage quantize(const QImage& source, const QVector<QRgb>& palette) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    // Stays -1 when the palette has no transparent entry; pixels are then matched by colour
    // whatever their alpha.
    int transparent = -1;
    for (int i = 0; i < palette.size(); ++i)
        if (qAlpha(palette[i]) == 0) transparent = i;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = src[x];
            if (transparent >= 0 && qAlpha(c) < 128) {
                dst[x] = uchar(transparent);
                continue;
            }
            int best = 0, bestDistance = INT32_MAX;
            for (int i = 0; i < palette.size(); ++i) {
                if (qAlpha(palette[i]) == 0) continue;
                // Weighted so that mid tones keep their hue.
                const int dr = qRed(c) - qRed(palette[i]);
                const int dg = qGreen(c) - qGreen(palette[i]);
                const int db = qBlue(c) - qBlue(palette[i]);
                const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                // The strict comparison lets the lower index win a tie. With the VGA palette, grey
                // 160 is 9 * 32 * 32 = 9216 away from both 192 (index 7) and 128 (index 8), and
                // becomes 7.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            dst[x] = uchar(best);
        }
    }
    return out;
}

}  // namespace art
