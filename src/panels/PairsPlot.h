// SPDX-License-Identifier: GPL-3.0-or-later
// The plot of the pairs: x across, f(x) up, grid lines at round steps with
// French tick labels, the axes through the origin, which the ranges take in
// unless the points are far from it, the newest point highlighted. Pairs
// whose output is not a number are left out.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class CPairsTable;
class QFontMetricsF;
class QPainter;
struct TurnPair;

struct PlotPoint {
    double x, y;
};

struct PlotTick {
    double value;
    double pixel;  // x of a vertical grid line, y of a horizontal one
    QString text;
};

// Where everything of one plot goes, for a widget of a given size.
struct PlotLayout {
    QRectF area;  // the points' rectangle, inside the label margins
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<PlotTick> xTicks, yTicks;
    double xAxisPixel = 0;  // y of the horizontal axis: the origin's, or the bottom edge
    double yAxisPixel = 0;  // x of the vertical axis: the origin's, or the left edge

    QPointF ToPixel(double x, double y) const;
};

class CPairsPlot : public QWidget {
public:
    // A margin of this share of the points' spread on each side.
    static constexpr double kMargin = 0.1;

    explicit CPairsPlot(const CPairsTable* table, QWidget* parent = nullptr);

    // The size the panel asks for, at which the labels have the widget's font.
    static constexpr QSize kPreferredSize{320, 260};
    QSize sizeHint() const override { return kPreferredSize; }

    // The number a card shows ("-2,5"); none for "DEPASSEMENT", "IMPOSSIBLE"
    // or anything else that is not written as a number.
    static std::optional<double> CardNumber(const std::string& text);
    // The pairs that are points, oldest first; newestIsPoint tells whether
    // the last pair is among them.
    static std::vector<PlotPoint> PointsOf(const std::deque<TurnPair>& pairs, bool* newestIsPoint);
    // A round step (1, 2 or 5 times a power of ten) at least minStep.
    static double RoundStep(double minStep);
    // A tick label: decimal comma, as many decimals as the step needs.
    static QString TickText(double value, double step);
    static PlotLayout LayOut(const std::vector<PlotPoint>& points, QSizeF size, const QFontMetricsF& metrics);
    // The labels' font for a plot of the given size: base at the size the
    // panel asks for, larger as the panel is enlarged (a projector's).
    static QFont LabelFont(const QFont& base, QSizeF size);
    // Paints the whole plot on painter, whose font the layout was made with.
    static void Paint(QPainter& painter, const PlotLayout& layout, const std::vector<PlotPoint>& points,
                      bool highlightNewest);

    // Colours, for whoever checks the drawing.
    static constexpr unsigned kBackground = 0xFFFFFF;
    static constexpr unsigned kGrid = 0xDCDCDC;
    static constexpr unsigned kAxis = 0x000000;
    static constexpr unsigned kPoint = 0x1F4E9C;
    static constexpr unsigned kNewest = 0xD62828;
    static constexpr int kPointRadius = 4;
    static constexpr int kNewestRadius = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Reread();

    const CPairsTable* m_pTable;
    // Each row's point, read once when the row comes: a paint of 10,000
    // pairs reads no text.
    std::deque<std::optional<PlotPoint>> m_rows;
};
