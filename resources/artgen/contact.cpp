// SPDX-License-Identifier: GPL-3.0-or-later
// A review sheet of every generated picture, read back from the files the
// build compiles into the program, each labelled with its resource id.
#include "art.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>

namespace art {

namespace {

// Reads generated pictures back from a directory and lays them out, labelled, on one image 1600
// pixels wide. contactSheet owns the canvas and its painter, while a Sheet keeps the running
// position that newRow and place move on, so calls must come in the order the pictures should
// appear. DIB files pass through readAll and unpackDib, PNG files are loaded by QImage itself, and
// formulaPreview combines glyph files with live text. A DIB that can't be read becomes a null
// image, which leaves a labelled gap instead of stopping the sheet.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Backdrop that makes transparent pixels visible. x and y are multiples of 8, so (x + y) / 8
// changes parity from one square to the next: (8, 0) gives 1 and the darker colour, (8, 8) gives 2
// and the lighter one.
QImage checker(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < size.height(); y += 8)
        for (int x = 0; x < size.width(); x += 8)
            p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(200, 200, 210) : QColor(240, 240, 250));
    return image;
}

// Holds the painter by reference, so the painter must stay active for as long as pictures are
// placed.
class Sheet {
public:
    Sheet(QPainter& p, const QFont& label) : p_(p), label_(label) {}

    // Places a picture scaled by an integer factor (nearest neighbour, as
    // the program stretches them) with its label under it.
    void place(const QImage& image, int scale, const QString& text, bool transparent = false) {
        const QSize size = image.size() * scale;
        // Wraps before drawing, and a picture that ends exactly at 1580 still fits. After the
        // 400-pixel background x_ is 20 + 400 + 14 = 434, and crank frames advance by 102 + 14 =
        // 116, so the tenth starts at 1478, ends at 1580 and stays in the row; the eleventh wraps.
        if (x_ + size.width() > 1580) {
            x_ = 20;
            y_ += rowHeight_ + 12;
            rowHeight_ = 0;
        }
        if (transparent) p_.drawImage(x_, y_, checker(size));
        p_.drawImage(QRect(QPoint(x_, y_), size), image);
        p_.setPen(QColor(30, 30, 30));
        p_.setFont(label_);
        p_.drawText(QRect(x_, y_ + size.height() + 2, std::max(size.width(), 60), 16),
                    Qt::AlignLeft | Qt::AlignTop, text);
        // Advances by at least 60 pixels, the minimum label width, so that labels under narrow
        // pictures don't run into each other.
        x_ += std::max(size.width(), 60) + 14;
        // The 18 extra pixels are the label's 2-pixel gap and 16-pixel height.
        rowHeight_ = std::max(rowHeight_, size.height() + 18);
    }

    void newRow(const QString& title) {
        x_ = 20;
        // The gap is added only below a row that holds pictures; on the first call rowHeight_ is 0
        // and the title starts at the initial y_.
        y_ += rowHeight_ + (rowHeight_ ? 16 : 0);
        rowHeight_ = 0;
        QFont bold(label_);
        bold.setBold(true);
        bold.setPixelSize(label_.pixelSize() + 3);
        p_.setFont(bold);
        p_.setPen(Qt::black);
        p_.drawText(20, y_ + 16, title);
        y_ += 26;
    }

    int bottom() const { return y_ + rowHeight_; }

private:
    QPainter& p_;
    QFont label_;
    int x_ = 20, y_ = 10, rowHeight_ = 0;
};

// The formula as the Solution panel sets it, so the glyphs can be judged
// beside the letters they stand next to.
QImage formulaPreview(const QString& dir, const Fonts& fonts, int kind) {
    // Kinds 3 to 5 put a glyph after the coefficient; any other kind is set as a fraction.
    QImage image(260, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = fonts.serifBoldItalic;
    font.setPixelSize(23);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font);
    const int X = 0, Y = 0, ascent = fm.ascent();
    // drawText takes a baseline, so the ascent is added to let callers give the top of the text.
    auto text = [&](int x, int y, const QString& s) { p.drawText(x, y + ascent, s); };
    auto glyph = [&](int id, QRect r) {
        p.drawImage(r, unpackDib(readAll(dir + QString("/bmp%1.dib").arg(id))));
    };
    const QString P = "f(x) = ";
    if (kind >= 3 && kind <= 5) {
        const QString S = P + "2";
        // The five spaces leave the gap that the glyph covers. The text starts at X + 10 and w is
        // the width up to and including the "2", so a glyph at X + w + 10 begins right where the
        // digit ends.
        text(X + 10, Y + 5, S + "     + 3");
        const int w = fm.horizontalAdvance(S);
        // The rectangle sizes here and in the fraction branch match the shown sizes in
        // renderGlyph, which draws each glyph for that stretch; change both together.
        if (kind == 3) glyph(IDB_XSQUARE, QRect(X + w + 10, Y + 7, 26, 25));
        if (kind == 4) glyph(IDB_XCUBE, QRect(X + w + 10, Y + 8, 27, 25));
        if (kind == 5) glyph(IDB_ROOTX, QRect(X + w + 10, Y + 1, 33, 34));
    } else {
        const int w1 = fm.horizontalAdvance(P), w2 = fm.horizontalAdvance("2");
        const int off = std::max(0, (w2 - 24) / 2);
        text(X + 10, Y + 10, P);
        text(X + w1 + 16, Y + 1, "2");
        text(X + w1 + w2 + 25, Y + 10, " + 3");
        glyph(IDB_OVERX, QRect(X + w1 + off + 5, Y + 25, 38, 20));
        // A 2-pixel pen centred on y = 28 covers rows 27 and 28, the same rows as the bar inside
        // the glyph, which sits on its rows 2 and 3 below a top of 25.
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(X + w1 + 10, Y + 28, X + w1 + w2 + 10, Y + 28);
    }
    return image;
}

}  // namespace

QImage contactSheet(const QString& dir, const Fonts& fonts) {
    QImage sheet(1600, 2000, QImage::Format_RGB32);
    sheet.fill(QColor(250, 250, 250));
    QPainter p(&sheet);
    QFont label = fonts.sans;
    label.setPixelSize(12);
    Sheet s(p, label);
    auto dib = [&](int id) { return unpackDib(readAll(dir + QString("/bmp%1.dib").arg(id))); };
    auto png = [&](const QString& name) { return QImage(dir + "/" + name); };

    s.newRow(QString("Background %1 (half size) and the crank frames %2-%3 (a third)")
                 .arg(IDB_BACKGROUND)
                 .arg(IDB_CRANK_FIRST)
                 .arg(IDB_CRANK_LAST));
    const QImage background = dib(IDB_BACKGROUND);
    // Reduced smoothly beforehand and placed at scale 1, because place only enlarges by whole
    // factors without smoothing.
    s.place(background.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 1,
            QString::number(IDB_BACKGROUND));
    for (int id = IDB_CRANK_FIRST; id <= IDB_CRANK_LAST; ++id)
        s.place(dib(id).scaled(102, 133, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 1,
                QString::number(id));
    s.newRow(QString("Function kinds %1-%2 (x2)").arg(IDB_KIND_AXB).arg(IDB_KIND_A));
    for (int id = IDB_KIND_AXB; id <= IDB_KIND_A; ++id) s.place(dib(id), 2, QString::number(id));
    s.newRow(QString("Glyphs %1-%2 (x3) and as the formula shows them").arg(IDB_XSQUARE).arg(IDB_ROOTX));
    for (int id : kGlyphIds) s.place(dib(id), 3, QString::number(id));
    // Kind 6 takes the fraction branch of formulaPreview.
    for (int kind = 3; kind <= 6; ++kind)
        s.place(formulaPreview(dir, fonts, kind), 2, QString("kind %1").arg(kind));
    s.newRow(
        QString("Toolbar %1 (x3, and its double size x2), cursors %2 and %3 (x4), icon %1 at 16 and 32 (x4)")
            .arg(IDR_MAINFRAME)
            .arg(IDC_POINT_HAND)
            .arg(IDC_GRAB_HAND));
    s.place(dib(IDR_MAINFRAME), 3, QString::number(IDR_MAINFRAME));
    s.place(unpackDib(readAll(dir + QString("/bmp%1@2x.dib").arg(IDR_MAINFRAME))), 2,
            QString("%1 at 2x").arg(IDR_MAINFRAME));
    for (int id : {IDC_POINT_HAND, IDC_GRAB_HAND})
        s.place(png(QString("cur%1.png").arg(id)), 4, QString::number(id), true);
    for (int size : {16, 32})
        s.place(png(QString("ico%1-%2.png").arg(IDR_MAINFRAME).arg(size)), 4, QString("icon %1").arg(size),
                true);
    s.newRow("Desktop icons");
    for (int size : {16, 32, 48, 64, 128})
        s.place(png(QString("icons/nuvra-%1.png").arg(size)), 1, QString("%1 px").arg(size), true);
    p.end();
    // Cuts off the unused canvas below the last row; anything beyond 2000 pixels would not be on
    // the sheet.
    return sheet.copy(0, 0, 1600, std::min(2000, s.bottom() + 20));
}

}  // namespace art
