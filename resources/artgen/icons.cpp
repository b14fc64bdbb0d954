// Small pictures: the toolbar button, the two hand cursors and the icon.
#include "art.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace art {

namespace {

constexpr QRgb kTransparent = 0x00000000;

QPainterPath roundedBlob(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// Draws a hand outline (black) filled white, with the finger seams in black.
QImage handImage(const QPainterPath& hand, const QVector<QLineF>& seams) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.setPen(QPen(Qt::black, 1.0));
    for (const QLineF& l : seams)
        p.drawLine(l);
    return image;
}

} // namespace

QImage renderToolbar() {
    // The arrow on the button face; a dark shadow under it gives the raised
    // look of the other buttons' pictures.
    QImage image(63, 25, QImage::Format_ARGB32);
    image.fill(qRgb(192, 192, 192));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon arrow({{16, 10}, {36, 10}, {36, 4}, {50, 12}, {36, 20}, {36, 14}, {16, 14}});
    const QRect bar(11, 3, 4, 19);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    p.drawPolygon(arrow.translated(2, 2));
    p.drawRect(bar.translated(2, 2));
    p.setPen(QPen(QColor(128, 0, 0), 0));
    p.setBrush(QColor(255, 0, 0));
    p.drawPolygon(arrow);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    return quantize(image, vgaPalette());
}

QImage renderCursor(int id) {
    // Hot spot (16, 14): the tip of the pointing finger, the middle of the
    // closed fingers of the grabbing hand.
    QVector<QRgb> palette = vgaPalette();
    palette[5] = kTransparent;  // dark magenta is not used
    if (id == 183) {
        QPainterPath hand;
        hand.setFillRule(Qt::WindingFill);
        hand.addPath(roundedBlob(QRectF(14, 13, 4, 12), 2));        // index finger
        hand.addPath(roundedBlob(QRectF(18, 19, 3.5, 7), 1.7));     // middle
        hand.addPath(roundedBlob(QRectF(21.5, 20, 3.5, 6.5), 1.7)); // ring
        hand.addPath(roundedBlob(QRectF(25, 21, 3, 6), 1.5));       // little
        hand.addPath(roundedBlob(QRectF(14, 23, 14, 7), 2.5));      // palm
        QPainterPath thumb;
        thumb.moveTo(14.5, 26);
        thumb.lineTo(10, 21.5);
        thumb.lineTo(8.5, 22.5);
        thumb.lineTo(13, 29);
        thumb.closeSubpath();
        hand.addPath(thumb);
        hand = hand.simplified();
        const QImage image = handImage(hand, {QLineF(18, 22, 18, 24), QLineF(21.5, 22, 21.5, 24),
                                               QLineF(25, 23, 25, 24)});
        return quantize(image, palette);
    }
    if (id == 187) {
        QPainterPath hand;
        hand.setFillRule(Qt::WindingFill);
        hand.addPath(roundedBlob(QRectF(9.5, 11, 4, 6), 1.8));   // folded fingers
        hand.addPath(roundedBlob(QRectF(13.5, 10, 4, 6), 1.8));
        hand.addPath(roundedBlob(QRectF(17.5, 10, 4, 6), 1.8));
        hand.addPath(roundedBlob(QRectF(21.5, 11, 3.5, 6), 1.7));
        hand.addPath(roundedBlob(QRectF(9, 14, 16, 11), 3));    // back of the hand
        hand.addPath(roundedBlob(QRectF(11, 23, 12, 5), 1.5));   // wrist
        QPainterPath thumb;
        thumb.moveTo(9.5, 16);
        thumb.lineTo(6, 15);
        thumb.lineTo(5.5, 17.5);
        thumb.lineTo(9.5, 21);
        thumb.closeSubpath();
        hand.addPath(thumb);
        hand = hand.simplified();
        const QImage image = handImage(hand, {QLineF(13.5, 11.5, 13.5, 15), QLineF(17.5, 11, 17.5, 15),
                                               QLineF(21.5, 12, 21.5, 15)});
        return quantize(image, palette);
    }
    return {};
}

QImage renderIcon(const QByteArray& svg, int size) {
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return {};
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The icon's own sixteen colours: transparency and fifteen opaque colours
// of the standard palette (dark magenta is left out).
QImage iconSixteenColours(const QImage& icon) {
    QVector<QRgb> palette = vgaPalette();
    palette[5] = kTransparent;
    return quantize(icon, palette);
}

} // namespace art
