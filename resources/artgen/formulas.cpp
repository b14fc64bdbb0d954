// SPDX-License-Identifier: GPL-3.0-or-later
// The formula pictures: the seven kinds shown beside the dialog's radio
// buttons, and the four glyphs laid over the gaps of the typeset formula.
#include "art.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace art {

namespace {

// A line of formula built left to right on a baseline at y = 0.
class Formula {
public:
    Formula(const Fonts& fonts, double em) : em_(em) {
        italic_ = fonts.serifBoldItalic;
        italic_.setPixelSize(int(em));
        upright_ = fonts.serifBold;
        upright_.setPixelSize(int(em));
    }

    void var(const QString& s, double scale = 1.0, double rise = 0) { put(italic_, s, scale, rise); }
    void op(const QString& s, double scale = 1.0, double rise = 0) { put(upright_, s, scale, rise); }
    void space(double ems) { x_ += ems * em_; }

    // A square root over the variable x.
    void root(const QString& s) {
        const double w = width(italic_, s);
        QPainterPath sign;
        sign.moveTo(x_, -0.30 * em_);
        sign.lineTo(x_ + 0.12 * em_, -0.37 * em_);
        sign.lineTo(x_ + 0.30 * em_, 0.06 * em_);
        sign.lineTo(x_ + 0.55 * em_, -0.78 * em_);
        sign.lineTo(x_ + 0.62 * em_ + w + 0.08 * em_, -0.78 * em_);
        stroke(sign, 0.075 * em_);
        x_ += 0.58 * em_;
        put(italic_, s, 1.0, 0);
        x_ += 0.14 * em_;
    }

    // A fraction of two variables, on the formula's axis.
    void fraction(const QString& top, const QString& bottom, double scale) {
        const double wt = width(italic_, top) * scale, wb = width(italic_, bottom) * scale;
        const double w = std::max(wt, wb) + 0.25 * em_;
        const double axis = -0.30 * em_;
        const double start = x_;
        x_ = start + (w - wt) / 2;
        put(italic_, top, scale, -axis + 0.10 * em_);
        x_ = start + (w - wb) / 2;
        put(italic_, bottom, scale, -axis - 0.50 * em_ * scale - 0.12 * em_);
        QPainterPath bar;
        bar.moveTo(start, axis);
        bar.lineTo(start + w, axis);
        stroke(bar, 0.07 * em_);
        x_ = start + w + 0.08 * em_;
    }

    QPainterPath path() const { return path_; }
    double advance() const { return x_; }

private:
    double width(const QFont& f, const QString& s) const { return QFontMetricsF(f).horizontalAdvance(s); }

    void put(const QFont& font, const QString& s, double scale, double rise) {
        QFont f(font);
        f.setPixelSize(int(em_ * scale + 0.5));
        path_.addText(x_, -rise, f, s);
        x_ += QFontMetricsF(f).horizontalAdvance(s);
    }

    void stroke(const QPainterPath& line, double width) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        path_.addPath(stroker.createStroke(line));
    }

    double em_;
    double x_ = 0;
    QFont italic_, upright_;
    QPainterPath path_;
};

void plusB(Formula& f) {
    f.space(0.18);
    f.op("+");
    f.space(0.18);
    f.var("b");
}

}  // namespace

QImage renderKind(const Fonts& fonts, int id, int scale) {
    Formula f(fonts, 25);
    switch (id) {
    case IDB_KIND_AXB:
        f.var("ax");
        plusB(f);
        break;
    case IDB_KIND_AX2B:
        f.var("ax");
        f.op("2", 0.62, 10);
        plusB(f);
        break;
    case IDB_KIND_AX3B:
        f.var("ax");
        f.op("3", 0.62, 10);
        plusB(f);
        break;
    case IDB_KIND_A_OVER_XB:
        f.fraction("a", "x", 0.8);
        plusB(f);
        break;
    case IDB_KIND_AX: f.var("ax"); break;
    case IDB_KIND_A_ROOT_XB:
        f.var("a");
        f.space(0.04);
        f.root("x");
        plusB(f);
        break;
    case IDB_KIND_A: f.var("a"); break;
    default: return {};
    }
    QImage image(100 * scale, 35 * scale, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 196));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(214, 190, 110), 1));
    p.drawRect(QRectF(0.5, 0.5, 99, 34));
    const QRectF ink = f.path().boundingRect();
    p.translate(50 - (ink.left() + ink.right()) / 2, 25);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(f.path());
    return image;
}

// Each glyph is drawn at the size it is shown in (the formula stretches it
// into a fixed rectangle), then stored at its own smaller size, so that the
// shown x keeps the proportions of the formula's letters.
QImage renderGlyph(const Fonts& fonts, int id, int scale) {
    QSize stored, shown;
    switch (id) {
    case IDB_XSQUARE:
        stored = {24, 23};
        shown = {26, 25};
        break;
    case IDB_XCUBE:
        stored = {24, 23};
        shown = {27, 25};
        break;
    case IDB_OVERX:
        stored = {24, 20};
        shown = {38, 20};
        break;
    case IDB_ROOTX:
        stored = {31, 30};
        shown = {33, 34};
        break;
    default: return {};
    }
    // The formula's font: 25-pixel cells of a bold italic serif, about 23
    // pixels to the em.
    QFont x = fonts.serifBoldItalic;
    x.setPixelSize(23);
    QFont digit = fonts.serifBold;
    digit.setPixelSize(14);

    QPainterPath ink;
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    switch (id) {
    case IDB_XSQUARE:
    case IDB_XCUBE:
        // The formula's baseline falls on row 18 (x²) or 17 (x³) of the
        // shown rectangle.
        ink.addText(1, id == IDB_XSQUARE ? 18 : 17, x, "x");
        ink.addText(13.5, id == IDB_XSQUARE ? 10 : 9.5, digit, id == IDB_XSQUARE ? "2" : "3");
        break;
    case IDB_OVERX: {
        // The bar on rows 2 and 3, under the formula's own bar; x below it.
        ink.addRect(QRectF(2, 2, shown.width() - 4, 2));
        QPainterPath letter;
        letter.addText(0, 0, x, "x");
        const QRectF b = letter.boundingRect();
        ink.addPath(letter.translated(shown.width() / 2.0 - b.center().x(), 17));
        break;
    }
    case IDB_ROOTX: {
        // Baseline on row 24; the sign reaches from below it to the top.
        QPainterPath sign;
        sign.moveTo(1.5, 17);
        sign.lineTo(5, 14.5);
        sign.lineTo(10, 29);
        sign.lineTo(16, 2.5);
        sign.lineTo(33, 2.5);
        stroker.setWidth(2.6);
        ink.addPath(stroker.createStroke(sign));
        QPainterPath thick;
        thick.moveTo(5, 14.5);
        thick.lineTo(10, 29);
        stroker.setWidth(3.8);
        ink.addPath(stroker.createStroke(thick));
        ink.addText(17, 24, x, "x");
        break;
    }
    }

    QImage grey(stored * scale, QImage::Format_Grayscale8);
    grey.fill(255);
    QPainter p(&grey);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(scale * stored.width()) / shown.width(), double(scale * stored.height()) / shown.height());
    stored *= scale;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.setClipRect(QRectF(QPointF(0, 0), QSizeF(shown)));
    p.drawPath(ink.simplified());
    p.end();

    QImage out(stored, QImage::Format_Indexed8);
    QVector<QRgb> palette;
    for (int i = 0; i < 256; ++i) palette << qRgb(i, i, i);
    out.setColorTable(palette);
    for (int y = 0; y < stored.height(); ++y)
        std::copy_n(grey.constScanLine(y), stored.width(), out.scanLine(y));
    return out;
}

}  // namespace art
