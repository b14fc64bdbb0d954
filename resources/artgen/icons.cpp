// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures: the toolbar button, the two hand cursors and the icon.
#include "art.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <iterator>

namespace art {

namespace {

constexpr QRgb kTransparent = 0x00000000;

}  // namespace

QImage renderToolbar(int scale) {
    // The arrow on the button face; a dark shadow under it gives the raised
    // look of the other buttons' pictures.
    QImage image(63 * scale, 25 * scale, QImage::Format_ARGB32);
    image.fill(qRgb(192, 192, 192));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon arrow({{16, 10}, {36, 10}, {36, 4}, {50, 12}, {36, 20}, {36, 14}, {16, 14}});
    const QRect bar(11, 3, 4, 19);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    p.drawPolygon(arrow.translated(2, 2));
    p.drawRect(bar.translated(2, 2));
    p.setBrush(QColor(255, 0, 0));
    const QColor outline(128, 0, 0);
    if (scale == 1) {
        p.setPen(QPen(outline, 0));
        p.drawPolygon(arrow);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
    } else {
        // A 1x pixel is a block of scale x scale: the outline keeps its
        // width, running through the centres of the 1x outline pixels, and
        // only the slanted edges of the head step finer.
        QPen pen(outline, 1);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawPolygon(QPolygonF(arrow).translated(0.5, 0.5));
        p.drawRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return quantize(image, vgaPalette());
}

QImage renderCursor(int id) {
    // Drawn pixel by pixel, black outline on white, as pointer shapes are:
    // '#' black, 'o' white, '.' transparent. Hot spot (16, 14): the tip of
    // the pointing finger, the middle knuckles of the closed hand.
    static const char* const point[] = {
        "....###...........", "...#ooo#..........", "...#ooo#..........", "...#ooo#..........",
        "...#ooo#..........", "...#ooo####.......", "...#ooo#ooo####...", "...#ooo#ooo#ooo##.",
        "##.#ooo#ooo#ooo#o#", "#o##ooooooooooooo#", "#oo#ooooooooooooo#", ".#oooooooooooooo#.",
        ".#oooooooooooooo#.", "..#ooooooooooooo#.", "..#oooooooooooo#..", "...#ooooooooooo#..",
        "...#ooooooooooo#..", "....#ooooooooo#...", "....###########..."};
    static const char* const grab[] = {
        "...###.###.###....", "..#ooo#ooo#ooo###.", "..#ooo#ooo#ooo#oo#", "..#ooo#ooo#ooo#oo#",
        ".###oo#ooo#ooo#oo#", "#ooo#oooooooooooo#", "#oooo#ooooooooooo#", "#ooooo#oooooooooo#",
        ".#ooooooooooooooo#", ".#oooooooooooooo#.", "..#ooooooooooooo#.", "..#oooooooooooo#..",
        "...#ooooooooooo#..", "...#ooooooooooo#..", "...#ooooooooooo#..", "...#############.."};
    const char* const* rows;
    int count, left, top;
    if (id == IDC_POINT_HAND) {
        rows = point, count = int(std::size(point)), left = 11, top = 13;
    } else if (id == IDC_GRAB_HAND) {
        rows = grab, count = int(std::size(grab)), left = 8, top = 10;
    } else {
        return {};
    }
    QVector<QRgb> palette = vgaPalette();
    palette[5] = kTransparent;  // dark magenta is not used
    QImage image(32, 32, QImage::Format_Indexed8);
    image.setColorTable(palette);
    image.fill(5);
    for (int r = 0; r < count; ++r)
        for (int c = 0; rows[r][c]; ++c)
            if (rows[r][c] != '.') image.setPixel(left + c, top + r, rows[r][c] == '#' ? 0 : 15);
    return image;
}

QImage renderIcon(const QByteArray& svg, int size) {
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid()) return {};
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The icon's own sixteen colours: transparency and fifteen opaque colours
// of the standard palette (dark magenta is left out). At 16 pixels the
// design is drawn pixel by pixel, since a scaled drawing blurs the card and
// the crank into the box there.
QImage iconSixteenColours(const QByteArray& svg, int size) {
    QVector<QRgb> palette = vgaPalette();
    palette[5] = kTransparent;
    if (size != 16) return quantize(renderIcon(svg, size), palette);
    static const char* const rows[16] = {
        "...kkkkkkk......", "...kwwwwwk......", "...kwwwwwk...kk.", "...kwwwwwk..kyyk",
        "..kkwwwwwkk.kyyk", ".krkkkkkkkrk.kyk", "krrrrrrrrrrrk.ky", "kkkkkkkkkkkkk.ky",
        "krrrrrrgggrrk.ky", "krrrrrgrrrrrk.ky", "krrrrggggrrrkkyk", "krrrrrgrrrrrkyyk",
        "krrrrrgrrrrrkkk.", "krrrrgrrrrrrk...", "kkkkkkkkkkkkk...", ".kRk.....kRk...."};
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorTable(palette);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int index = 5;
            switch (rows[y][x]) {
            case 'k': index = 0; break;
            case 'R': index = 1; break;
            case 'r': index = 9; break;
            case 'g': index = 10; break;
            case 'y': index = 11; break;
            case 'w': index = 15; break;
            }
            image.setPixel(x, y, uint(index));
        }
    return image;
}

}  // namespace art
