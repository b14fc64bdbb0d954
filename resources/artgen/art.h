// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork generator: every picture, cursor, icon and the machine sound,
// drawn from code so that the program's look lives in an editable form.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVector>
#include <QtEndian>

#include "resource_ids.h"

#include <cstdint>

namespace art {

// Little-endian fields of the files written here (BMP, WAV).
inline void put16(QByteArray& out, std::uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
inline void put32(QByteArray& out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Fonts loaded from the given directory (Liberation family), so that the
// artwork never depends on what else a machine has installed.
struct Fonts {
    QFont serifBoldItalic;
    QFont serifBold;
    QFont sansBold;
    QFont sans;
};
bool loadFonts(const QString& dir, Fonts& fonts);

// Packed DIBs: 40-byte header, colour table, bottom-up rows padded to 4 bytes.
QByteArray packDib24(const QImage& image);
QByteArray packDibIndexed(const QImage& indexed, int bitCount);
QImage unpackDib(const QByteArray& dib);

// Maps every pixel to the nearest colour of the palette; entries with an
// alpha of 0 stand for transparency (pixels with alpha under 128).
QImage quantize(const QImage& image, const QVector<QRgb>& palette);
QVector<QRgb> vgaPalette();

// The scene: background (800 x 600) and the 24 crank frames (306 x 399),
// frame 0 cut from the background itself. Every picture is also drawn at
// twice its size (scale 2), for screens of twice the resolution.
constexpr int kSceneWidth = 800;
constexpr int kSceneHeight = 600;
constexpr int kHorizon = 291;
constexpr int kCrankLeft = 481, kCrankTop = 120, kCrankRight = 787, kCrankBottom = 519;
constexpr int kCrankFrames = IDB_CRANK_LAST - IDB_CRANK_FIRST + 1;
const QColor kSky(0, 206, 0);
const QColor kGround(33, 144, 0);
QImage renderScene(const Fonts& fonts, int crankFrame, int scale = 1);

// Formula pictures: the seven kinds (100 x 35, true colour) and the four
// glyphs drawn next to the formula text (8 bits, grey palette).
QImage renderKind(const Fonts& fonts, int resourceId, int scale = 1);
QImage renderGlyph(const Fonts& fonts, int resourceId, int scale = 1);

// Small pictures: toolbar button, cursors, icon.
QImage renderToolbar(int scale = 1);
QImage renderCursor(int resourceId);
QImage renderIcon(const QByteArray& svg, int size);
QImage iconSixteenColours(const QByteArray& svg, int size);

// PCM 16-bit mono WAV.
QByteArray synthesizeMachineSound();

// A review sheet of every generated picture.
QImage contactSheet(const QString& dir, const Fonts& fonts);

}  // namespace art
