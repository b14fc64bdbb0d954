// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/PairsPlot.h"

#include "panels/PairsTable.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <map>
#include <cmath>

namespace {

// Beyond this a card's number has more digits than a label can show.
constexpr double kLargestPlotted = 1e12;
constexpr double kPad = 6;

struct Range {
    double lo, hi;
};

// The values' extent with the margin on each side; one value alone gets a
// range of its own size, or 1, around it.
Range RangeOf(double lo, double hi) {
    // Equal ends get a half-width of at least 1, so a range is never empty and ToPixel can divide
    // by it: 5 alone gives 4 to 6, 40 alone gives 36 to 44. Otherwise the half-width grows by a
    // fifth, a tenth of the spread on each side: 0 to 10 becomes -1 to 11.
    const double mid = lo / 2 + hi / 2;
    double half = hi / 2 - lo / 2;
    if (half == 0)
        half = std::max(1.0, std::abs(mid) * CPairsPlot::kMargin);
    else
        half *= 1 + 2 * CPairsPlot::kMargin;
    return {mid - half, mid + half};
}

// The values' extent, taking in 0 unless they are far from it: they would
// then fill less than a third of an axis from 0. A line through the origin
// (proportionality) is seen only with the origin in view.
Range WithOrigin(double lo, double hi) {
    if (lo <= 0 && 0 <= hi) return {lo, hi};
    // Distances from 0, whichever side the values are on. 8 to 10 spreads over 2, less than 10 /
    // 3, and stays as it is; 2 to 10 spreads over 8 and becomes 0 to 10; -10 to -2 becomes -10 to
    // 0.
    const double nearest = lo > 0 ? lo : -hi;
    const double farthest = lo > 0 ? hi : -lo;
    if (farthest - nearest < farthest / 3) return {lo, hi};
    return {std::min(lo, 0.0), std::max(hi, 0.0)};
}

// Each value is a whole multiple of the step, computed afresh so that rounding errors don't add
// up: -1 to 11 by 2 gives 0, 2, 4, 6, 8, 10. The count is capped at 200. The pixels stay 0 until
// LayOut knows the area.
std::vector<PlotTick> Ticks(double lo, double hi, double step) {
    std::vector<PlotTick> ticks;
    for (double k = std::ceil(lo / step); k * step <= hi && ticks.size() < 200; ++k)
        ticks.push_back({k * step, 0, CPairsPlot::TickText(k * step, step)});
    return ticks;
}

double WidestText(const std::vector<PlotTick>& ticks, const QFontMetricsF& metrics) {
    double w = 0;
    for (const PlotTick& t : ticks) w = std::max(w, metrics.horizontalAdvance(t.text));
    return w;
}

QColor Colour(unsigned rgb) { return QColor::fromRgb(rgb); }

// Both cards must be numbers; otherwise the empty result still holds the pair's place in m_rows.
std::optional<PlotPoint> PointOf(const TurnPair& pair) {
    const auto x = CPairsPlot::CardNumber(pair.input);
    const auto y = CPairsPlot::CardNumber(pair.output);
    if (!x || !y) return std::nullopt;
    return PlotPoint{*x, *y};
}

// A point's dot, drawn once: a paint of 10,000 points copies it 10,000
// times instead of filling as many circles.
const QImage& Dot(unsigned rgb, int radius, bool outlined) {
    static std::map<std::pair<unsigned, int>, QImage> dots;
    // A first request creates a null image here, which the next test fills. References into a
    // std::map survive later insertions, so a caller may keep one dot while asking for another.
    QImage& dot = dots[{rgb, radius}];
    if (dot.isNull()) {
        // An odd side leaves a pixel in the middle: radius 4 gives 9 pixels with the centre at
        // 4.5.
        const int side = 2 * radius + 1;
        dot = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(outlined ? QPen(Colour(CPairsPlot::kAxis), 1) : QPen(Qt::NoPen));
        p.setBrush(Colour(rgb));
        // The one-pixel pen reaches half a pixel beyond the ellipse, so an outlined circle is
        // drawn that much smaller to keep the same outer radius.
        const double r = outlined ? radius - 0.5 : radius;
        p.drawEllipse(QPointF(radius + 0.5, radius + 0.5), r, r);
    }
    return dot;
}

void DrawDot(QPainter& painter, QPointF at, const QImage& dot) {
    // Integer division gives back the radius (9 / 2 = 4). The position is floored to a whole pixel
    // so that the image is copied without resampling; a plain cast would round negative positions
    // towards 0.
    const int r = dot.width() / 2;
    painter.drawImage(QPoint(int(std::floor(at.x())) - r, int(std::floor(at.y())) - r), dot);
}

}  // namespace

// Pixels count downwards, so y is measured up from the bottom edge. With x from -1 to 11 over an
// area starting at 30 and 240 wide, x = 5 falls at 30 + 6 / 12 * 240 = 150.
QPointF PlotLayout::ToPixel(double x, double y) const {
    return {area.left() + (x - xMin) / (xMax - xMin) * area.width(),
            area.bottom() - (y - yMin) / (yMax - yMin) * area.height()};
}

CPairsPlot::CPairsPlot(const CPairsTable* table, QWidget* parent) : QWidget(parent), m_pTable(table) {
    // Qt no longer clears the widget before a paint, so Paint has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
    // The table may already hold pairs. From here on the three connections keep m_rows at one
    // entry per table row, in the same order.
    Reread();
    // The signal comes after the table has stored the new rows, so they can be read from Pairs()
    // by index.
    connect(table, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_rows.insert(m_rows.begin() + row, PointOf(m_pTable->Pairs()[std::size_t(row)]));
        update();
    });
    // The rows have already left the table: only the indices are usable. last is inclusive, hence
    // the + 1.
    connect(table, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        update();
    });
    connect(table, &QAbstractItemModel::modelReset, this, [this] {
        Reread();
        update();
    });
}

void CPairsPlot::Reread() {
    m_rows.clear();
    for (const TurnPair& pair : m_pTable->Pairs()) m_rows.push_back(PointOf(pair));
}

// Copies the text into number while checking it, with a point for the comma because from_chars
// expects one whatever the locale: "-2,5" becomes "-2.5". A digit is required before the comma and
// after it, so ",5" and "2," give nothing, nor does "+3".
std::optional<double> CPairsPlot::CardNumber(const std::string& text) {
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') number += text[i++];
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++];
        return i > start;
    };
    if (!digits()) return std::nullopt;
    if (i < text.size() && text[i] == ',') {
        number += '.';
        ++i;
        if (!digits()) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for a double is reported in ec; 1e12 itself still passes.
    if (res.ec != std::errc() || !(std::abs(value) <= kLargestPlotted)) return std::nullopt;
    return value;
}

std::vector<PlotPoint> CPairsPlot::PointsOf(const std::deque<TurnPair>& pairs, bool* newestIsPoint) {
    std::vector<PlotPoint> points;
    points.reserve(pairs.size());
    bool last = false;
    for (const TurnPair& pair : pairs) {
        const auto point = PointOf(pair);
        // Overwritten for each pair, so it ends up describing the newest one, and stays false when
        // there are no pairs.
        last = point.has_value();
        if (last) points.push_back(*point);
    }
    if (newestIsPoint) *newestIsPoint = last;
    return points;
}

double CPairsPlot::RoundStep(double minStep) {
    // Written as a negation so that NaN is caught along with zero and negative steps.
    if (!(minStep > 0) || !std::isfinite(minStep)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(minStep)));
    // Tries 1, 2 and 5 times the power of ten at or below minStep: 3 gives 5, while 0.07 passes
    // 0.05 and falls through to 0.1. The tiny tolerance keeps a step that is equal but for
    // rounding from jumping to the next one.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= minStep * (1 - 1e-12)) return m * power;
    return 10 * power;
}

QString CPairsPlot::TickText(double value, double step) {
    // A step of 0.5 needs one decimal, 0.02 two, 20 none. The 1e-9 stops a rounding error in log10
    // from adding a decimal to a step such as 0.001.
    const int decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
    QString text = QString::number(value, 'f', decimals);  // always with a point
    // Written as the cards write numbers: 1 rather than 1,0, and no "-0".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        // "1.0" has become "1." by now. Text without a point skips the trimming, so 10 keeps its
        // zero.
        if (text.endsWith(u'.')) text.chop(1);
    }
    text.replace(u'.', u',');
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text;
}

// Settles the ranges, then the rows, then the columns, because each needs the one before: the row
// labels' width fixes the left margin, and that fixes the width left for the columns. Pixels come
// last, once the area is known.
PlotLayout CPairsPlot::LayOut(const std::vector<PlotPoint>& points, QSizeF size,
                              const QFontMetricsF& metrics) {
    PlotLayout layout;
    double xLo = -1, xHi = 1, yLo = -1, yHi = 1;
    if (!points.empty()) {
        xLo = xHi = points.front().x;
        yLo = yHi = points.front().y;
        for (const PlotPoint& p : points) {
            xLo = std::min(xLo, p.x);
            xHi = std::max(xHi, p.x);
            yLo = std::min(yLo, p.y);
            yHi = std::max(yHi, p.y);
        }
    }
    // The origin is taken in before the margin is added, so that the margin surrounds it too: 2 to
    // 10 becomes 0 to 10, then -1 to 11. Without points, -1 to 1 is used as it is.
    const Range xw = WithOrigin(xLo, xHi);
    const Range yw = WithOrigin(yLo, yHi);
    const Range xr = points.empty() ? xw : RangeOf(xw.lo, xw.hi);
    const Range yr = points.empty() ? yw : RangeOf(yw.lo, yw.hi);
    layout.xMin = xr.lo;
    layout.xMax = xr.hi;
    layout.yMin = yr.lo;
    layout.yMax = yr.hi;

    // Rows first: their labels' width decides the left margin.
    const double top = metrics.height() + kPad;
    const double bottom = metrics.height() + kPad;
    const double right = metrics.horizontalAdvance(QStringLiteral("x")) + 2 * kPad;
    // At least one pixel, since a tiny widget could otherwise give a zero or negative divisor.
    const double height = std::max(1.0, size.height() - top - bottom);
    // The values covered by the smallest gap allowed between rows, rounded up. A range of 12 over
    // 240 pixels with a 24-pixel gap gives 1.2, so the step is 2 and the rows stand 40 pixels
    // apart.
    const double yStep = RoundStep((yr.hi - yr.lo) * std::max(24.0, 1.8 * metrics.height()) / height);
    layout.yTicks = Ticks(yr.lo, yr.hi, yStep);
    const double left = WidestText(layout.yTicks, metrics) + 2 * kPad;
    const double width = std::max(1.0, size.width() - left - right);

    // Columns at least as far apart as their widest label, and a little.
    double spacing = 28;
    // The labels depend on the step and the step on the labels' width, so it is retried with the
    // width just measured. After four tries the last ticks stand.
    for (int tries = 0; tries < 4; ++tries) {
        const double xStep = RoundStep((xr.hi - xr.lo) * spacing / width);
        layout.xTicks = Ticks(xr.lo, xr.hi, xStep);
        const double needed = WidestText(layout.xTicks, metrics) + 10;
        if (needed <= xStep / (xr.hi - xr.lo) * width) break;
        spacing = needed;
    }

    layout.area = QRectF(left, top, width, height);
    // ToPixel reads the ranges and the area, so both are set before this. The other coordinate is
    // arbitrary, as only one is kept.
    for (PlotTick& t : layout.xTicks) t.pixel = layout.ToPixel(t.value, 0).x();
    for (PlotTick& t : layout.yTicks) t.pixel = layout.ToPixel(0, t.value).y();
    layout.yAxisPixel = layout.xMin <= 0 && 0 <= layout.xMax ? layout.ToPixel(0, 0).x() : layout.area.left();
    layout.xAxisPixel =
        layout.yMin <= 0 && 0 <= layout.yMax ? layout.ToPixel(0, 0).y() : layout.area.bottom();
    return layout;
}

QFont CPairsPlot::LabelFont(const QFont& base, QSizeF size) {
    // As the smaller of the two growths, so that the labels keep their
    // room; never below the base, and no more than four times it.
    const double growth = std::clamp(
        std::min(size.width() / kPreferredSize.width(), size.height() / kPreferredSize.height()), 1.0, 4.0);
    // At 640 by 390 the growths are 2 and 1.5, so the font grows by 1.5. A font sized in pixels
    // reports a point size of -1 and is scaled by its pixel size instead.
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * growth);
    else
        font.setPixelSize(int(std::lround(font.pixelSize() * growth)));
    return font;
}

void CPairsPlot::Paint(QPainter& painter, const PlotLayout& layout, const std::vector<PlotPoint>& points,
                       bool highlightNewest) {
    const QRectF area = layout.area;
    const QFontMetricsF metrics(painter.font());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(painter.viewport(), Colour(kBackground));

    // Grid lines, one pixel wide on whole pixels.
    painter.setPen(QPen(Colour(kGrid), 0));
    for (const PlotTick& t : layout.xTicks) {
        const int x = int(std::lround(t.pixel));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (const PlotTick& t : layout.yTicks) {
        const int y = int(std::lround(t.pixel));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }

    // The axes, two pixels wide, with an arrowhead at their far ends.
    const double ax = std::lround(layout.yAxisPixel);
    const double ay = std::lround(layout.xAxisPixel);
    painter.fillRect(QRectF(ax - 1, area.top(), 2, area.height()), Colour(kAxis));
    painter.fillRect(QRectF(area.left(), ay - 1, area.width(), 2), Colour(kAxis));
    // Smoothing comes back on for the slanted arrowheads and stays on; the straight lines above
    // were drawn without it to remain sharp.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath heads;
    heads.moveTo(ax, area.top() - 4);
    heads.lineTo(ax - 4, area.top() + 4);
    heads.lineTo(ax + 4, area.top() + 4);
    heads.closeSubpath();
    heads.moveTo(area.right() + 4, ay);
    heads.lineTo(area.right() - 4, ay - 4);
    heads.lineTo(area.right() - 4, ay + 4);
    heads.closeSubpath();
    painter.fillPath(heads, Colour(kAxis));

    // Labels: the rows' values at the left, the columns' below, the axes'
    // names at their ends.
    painter.setPen(Colour(kAxis));
    const double lineHeight = metrics.height();
    for (const PlotTick& t : layout.yTicks)
        painter.drawText(QRectF(0, t.pixel - lineHeight / 2, area.left() - kPad, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, t.text);
    // Each box reaches 100 pixels either side of the grid line, which centres the label under it.
    for (const PlotTick& t : layout.xTicks)
        painter.drawText(QRectF(t.pixel - 100, area.bottom() + kPad / 2, 200, lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop, t.text);
    painter.drawText(QRectF(area.right() + kPad, ay - lineHeight, 100, lineHeight),
                     Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("x"));
    // Right of its axis, or left of it when the axis runs along the right
    // edge: there the name would run off the plot and over the other one.
    const QString yName = QStringLiteral("f(x)");
    if (ax + kPad + metrics.horizontalAdvance(yName) <= area.right())
        painter.drawText(QRectF(ax + kPad, 0, 200, area.top()), Qt::AlignLeft | Qt::AlignVCenter, yName);
    else
        painter.drawText(QRectF(ax - kPad - 200, 0, 200, area.top()), Qt::AlignRight | Qt::AlignVCenter,
                         yName);

    // The newest point is held back and drawn last, so that its larger dot lies over the others.
    // The empty test keeps the unsigned size from wrapping below 0.
    const std::size_t plain = highlightNewest && !points.empty() ? points.size() - 1 : points.size();
    const QImage& dot = Dot(kPoint, kPointRadius, false);
    for (std::size_t i = 0; i < plain; ++i) DrawDot(painter, layout.ToPixel(points[i].x, points[i].y), dot);
    if (plain < points.size())
        DrawDot(painter, layout.ToPixel(points.back().x, points.back().y), Dot(kNewest, kNewestRadius, true));
}

void CPairsPlot::paintEvent(QPaintEvent* /*event*/) {
    std::vector<PlotPoint> points;
    points.reserve(m_rows.size());
    for (const auto& row : m_rows)
        if (row) points.push_back(*row);
    // True only if the newest row has a point. After an output such as "IMPOSSIBLE" no dot is
    // highlighted, as points.back() would be an older pair.
    const bool newest = !m_rows.empty() && m_rows.back();
    QPainter painter(this);
    // The font is set before measuring, so that LayOut and Paint work with the same one.
    painter.setFont(LabelFont(font(), size()));
    const PlotLayout layout = LayOut(points, size(), QFontMetricsF(painter.font()));
    Paint(painter, layout, points, newest);
}
