// SPDX-License-Identifier: GPL-3.0-or-later
// The plot drawn offscreen for known sequences and checked pixel by pixel:
// where the points fall for the range they give, the axes and the labels.
#include "panels/PairsPlot.h"
#include "panels/PairsTable.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr QSize kSize(400, 300);

struct Drawn {
    PlotLayout layout;
    QImage image;
    std::vector<PlotPoint> points;
    bool newest = false;
};

// The plot of pairs as the widget of that size paints it.
Drawn Draw(const std::vector<TurnPair>& pairs, QSize size = kSize) {
    Drawn d;
    const std::deque<TurnPair> all(pairs.begin(), pairs.end());
    d.points = CPairsPlot::PointsOf(all, &d.newest);
    d.image = QImage(size, QImage::Format_RGB32);
    QPainter painter(&d.image);
    painter.setFont(CPairsPlot::LabelFont(painter.font(), size));
    d.layout = CPairsPlot::LayOut(d.points, size, QFontMetricsF(painter.font()));
    CPairsPlot::Paint(painter, d.layout, d.points, d.newest);
    return d;
}

unsigned Rgb(const QImage& image, QPointF at) {
    return image.pixel(int(std::floor(at.x())), int(std::floor(at.y()))) & 0xFFFFFFu;
}

int CountColour(const QImage& image, unsigned rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == rgb) ++n;
    return n;
}

// Dark pixels in a box: text was drawn there.
int DarkIn(const QImage& image, QRect box) {
    int n = 0;
    box &= image.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++n;
    return n;
}

QStringList Texts(const std::vector<PlotTick>& ticks) {
    QStringList texts;
    for (const PlotTick& t : ticks) texts << t.text;
    return texts;
}

}  // namespace

TEST(PairsPlotTest, CardNumbersAreReadAsTheCardsWriteThem) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2", 2.0},
        {"-0,5", -0.5},
        {"3,83", 3.83},
        {"-0", -0.0},
        {"DEPASSEMENT", {}},
        {"IMPOSSIBLE", {}},
        {"infini", {}},
        {"", {}},
        {"1,", {}},
        {",5", {}},
        {"1,2,3", {}},
        {"-", {}},
        {"2147483,64", 2147483.64},
        {"10000000000000", {}},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(CPairsPlot::CardNumber(text), value) << text;
}

TEST(PairsPlotTest, StepsAreRoundAndLabelsHaveACommaAndNoMinusZero) {
    const std::pair<double, double> steps[] = {{0.41, 0.5}, {0.7, 1}, {1, 1},        {1.01, 2},
                                               {3, 5},      {7, 10},  {0.013, 0.02}, {0, 1}};
    for (const auto& [min, step] : steps) EXPECT_DOUBLE_EQ(CPairsPlot::RoundStep(min), step) << min;
    EXPECT_EQ(CPairsPlot::TickText(0.5, 0.5), "0,5");
    EXPECT_EQ(CPairsPlot::TickText(-1.5, 0.5), "-1,5");
    EXPECT_EQ(CPairsPlot::TickText(3 * 0.1, 0.1), "0,3");
    EXPECT_EQ(CPairsPlot::TickText(0.04, 0.02), "0,04");
    EXPECT_EQ(CPairsPlot::TickText(-0.0, 1), "0");
    EXPECT_EQ(CPairsPlot::TickText(-1e-17, 0.1), "0");
    EXPECT_EQ(CPairsPlot::TickText(20, 5), "20");
    EXPECT_EQ(CPairsPlot::TickText(2, 0.5), "2");
    EXPECT_EQ(CPairsPlot::TickText(0.1 + 0.2, 0.01), "0,3");
}

TEST(PairsPlotTest, PointsFallWhereTheirRangePutsThem) {
    const Drawn d = Draw({{"0", "0"}, {"1", "2"}, {"2", "4"}, {"3", "6"}});
    const PlotLayout& l = d.layout;
    // The points' extent and a tenth of it on each side.
    EXPECT_DOUBLE_EQ(l.xMin, -0.3);
    EXPECT_DOUBLE_EQ(l.xMax, 3.3);
    EXPECT_DOUBLE_EQ(l.yMin, -0.6);
    EXPECT_DOUBLE_EQ(l.yMax, 6.6);
    ASSERT_TRUE(QRectF(QPointF(0, 0), QSizeF(kSize)).contains(l.area));
    for (int i = 0; i < 4; ++i) {
        const QPointF want(l.area.left() + (i + 0.3) / 3.6 * l.area.width(),
                           l.area.bottom() - (2 * i + 0.6) / 7.2 * l.area.height());
        const QPointF got = l.ToPixel(i, 2 * i);
        EXPECT_NEAR(got.x(), want.x(), 1e-9);
        EXPECT_NEAR(got.y(), want.y(), 1e-9);
        EXPECT_EQ(Rgb(d.image, got), i == 3 ? CPairsPlot::kNewest : CPairsPlot::kPoint) << i;
    }
    // Nothing else is a point.
    const QPointF empty = l.ToPixel(2.2, 1.3);
    EXPECT_EQ(Rgb(d.image, empty), CPairsPlot::kBackground);

    // The axes through the origin, black, away from the points.
    const QPointF origin = l.ToPixel(0, 0);
    EXPECT_DOUBLE_EQ(l.yAxisPixel, origin.x());
    EXPECT_DOUBLE_EQ(l.xAxisPixel, origin.y());
    EXPECT_EQ(Rgb(d.image, l.ToPixel(0, 5)), CPairsPlot::kAxis);
    EXPECT_EQ(Rgb(d.image, l.ToPixel(2.5, 0)), CPairsPlot::kAxis);

    // Grid lines at round steps, labelled with commas.
    EXPECT_EQ(Texts(l.xTicks), QStringList({"0", "0,5", "1", "1,5", "2", "2,5", "3"}));
    EXPECT_EQ(Texts(l.yTicks), QStringList({"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Rgb(d.image, QPointF(std::lround(l.xTicks[3].pixel), l.ToPixel(0, 5.5).y())),
              CPairsPlot::kGrid);
    EXPECT_EQ(Rgb(d.image, QPointF(l.ToPixel(2.2, 0).x(), std::lround(l.yTicks[5].pixel))),
              CPairsPlot::kGrid);
    // Each label is written beside its line, outside the points' area.
    for (const PlotTick& t : l.xTicks)
        EXPECT_GT(DarkIn(d.image, QRect(int(t.pixel) - 12, int(l.area.bottom()) + 2, 24, 18)), 0)
            << t.text.toStdString();
    for (const PlotTick& t : l.yTicks)
        EXPECT_GT(DarkIn(d.image, QRect(0, int(t.pixel) - 8, int(l.area.left()) - 1, 16)), 0)
            << t.text.toStdString();
    // The axes' names at their far ends.
    EXPECT_GT(DarkIn(d.image, QRect(int(l.area.right()) + 3, int(origin.y()) - 18, 20, 16)), 0);
    EXPECT_GT(DarkIn(d.image, QRect(int(origin.x()) + 3, 0, 40, int(l.area.top()))), 0);
}

TEST(PairsPlotTest, FarFromTheOriginTheAxesRunAlongTheEdges) {
    const Drawn d = Draw({{"10", "100"}, {"11", "121"}, {"12", "144"}});
    const PlotLayout& l = d.layout;
    EXPECT_DOUBLE_EQ(l.xMin, 9.8);
    EXPECT_DOUBLE_EQ(l.xMax, 12.2);
    EXPECT_DOUBLE_EQ(l.yAxisPixel, l.area.left());
    EXPECT_DOUBLE_EQ(l.xAxisPixel, l.area.bottom());
    EXPECT_EQ(Rgb(d.image, QPointF(l.area.left(), l.area.center().y())), CPairsPlot::kAxis);
    EXPECT_EQ(Rgb(d.image, QPointF(l.area.center().x(), std::lround(l.xAxisPixel) - 0.5)), CPairsPlot::kAxis);
    EXPECT_EQ(Rgb(d.image, l.ToPixel(12, 144)), CPairsPlot::kNewest);
    EXPECT_EQ(Texts(l.xTicks).front(), "10");
    EXPECT_EQ(Texts(l.xTicks).back(), "12");
}

// Near the origin the ranges take it in, with the margin beyond it, so a
// proportional sequence shows its line through the origin; each range
// decides for itself.
TEST(PairsPlotTest, TheOriginIsInViewUnlessThePointsAreFarFromIt) {
    const struct {
        const char* sequence;
        std::vector<TurnPair> pairs;
        bool xOrigin, yOrigin;
    } cases[] = {
        {"2x from 1", {{"1", "2"}, {"2", "4"}, {"3", "6"}}, true, true},
        {"2x from 5", {{"5", "10"}, {"6", "12"}, {"7", "14"}, {"8", "16"}}, true, true},
        {"2x below 0", {{"-3", "-6"}, {"-2", "-4"}, {"-1", "-2"}}, true, true},
        {"x + 100 from 1", {{"1", "101"}, {"2", "102"}, {"3", "103"}}, true, false},
        {"x squared from 10", {{"10", "100"}, {"11", "121"}, {"12", "144"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        const Drawn d = Draw(c.pairs);
        const PlotLayout& l = d.layout;
        EXPECT_EQ(l.xMin < 0 && 0 < l.xMax, c.xOrigin);
        EXPECT_EQ(l.yMin < 0 && 0 < l.yMax, c.yOrigin);
        // An axis in view stands at the origin, clear of the frame's edge.
        const QPointF origin = l.ToPixel(0, 0);
        EXPECT_EQ(l.yAxisPixel, c.xOrigin ? origin.x() : l.area.left());
        EXPECT_EQ(l.xAxisPixel, c.yOrigin ? origin.y() : l.area.bottom());
        if (c.xOrigin && c.yOrigin) {
            EXPECT_GT(origin.x(), l.area.left() + 2);
            EXPECT_LT(origin.y(), l.area.bottom() - 2);
            EXPECT_EQ(Rgb(d.image, origin), CPairsPlot::kAxis);
        }
        for (const PlotPoint& p : d.points) EXPECT_TRUE(l.area.contains(l.ToPixel(p.x, p.y)));
    }
}

// Enlarged, or floated on a projector, the labels grow with the panel.
TEST(PairsPlotTest, LabelsGrowWithThePanel) {
    const QFont base;
    const double points = base.pointSizeF();
    ASSERT_GT(points, 0);
    const QSize preferred = CPairsPlot::kPreferredSize;
    const std::pair<QSizeF, double> growths[] = {{preferred, 1},
                                                 {QSizeF(160, 120), 1},
                                                 {preferred * 2, 2},
                                                 {QSizeF(1280, 520), 2},
                                                 {preferred * 10, 4}};
    for (const auto& [size, growth] : growths)
        EXPECT_DOUBLE_EQ(CPairsPlot::LabelFont(base, size).pointSizeF(), points * growth)
            << size.width() << " x " << size.height();

    // The same pairs on a panel three times the size: the labels' rows of
    // dark pixels are taller in proportion.
    const std::vector<TurnPair> pairs = {{"1", "2"}, {"2", "4"}, {"3", "6"}};
    const auto labelHeight = [&](QSize size) {
        const Drawn d = Draw(pairs, size);
        const PlotTick& t = d.layout.yTicks.back();
        const int half = int(d.layout.area.top());
        int rows = 0;
        for (int y = int(t.pixel) - half; y <= int(t.pixel) + half; ++y)
            if (DarkIn(d.image, QRect(0, y, int(d.layout.area.left()) - 2, 1)) > 0) ++rows;
        return rows;
    };
    const int small = labelHeight(preferred), large = labelHeight(preferred * 3);
    EXPECT_GE(small, 6);
    EXPECT_GE(large, 2.5 * small);
}

TEST(PairsPlotTest, AnAxisAlongTheRightEdgeHasItsNameOnItsLeft) {
    // One point left of and below the origin: its range ends at 0, so the
    // y axis is the right edge and the x axis the top one.
    const Drawn d = Draw({{"-1", "-1"}});
    const PlotLayout& l = d.layout;
    const QPointF origin = l.ToPixel(0, 0);
    ASSERT_DOUBLE_EQ(origin.x(), l.area.right());
    ASSERT_DOUBLE_EQ(origin.y(), l.area.top());
    // The name in the top margin left of the axis, clear of its arrowhead.
    const int top = int(l.area.top()) - 6;
    EXPECT_GT(DarkIn(d.image, QRect(int(origin.x()) - 40, 0, 33, top)), 0);
}

TEST(PairsPlotTest, OutputsThatAreNotNumbersAreLeftOut) {
    // The inverse through 0, then a value beyond the card: the newest pair
    // is no point, so nothing is highlighted.
    const Drawn d =
        Draw({{"-1", "-0,5"}, {"-0,5", "-1"}, {"0", "IMPOSSIBLE"}, {"0,5", "1"}, {"1", "DEPASSEMENT"}});
    ASSERT_EQ(d.points.size(), 3u);
    EXPECT_FALSE(d.newest);
    const PlotLayout& l = d.layout;
    EXPECT_DOUBLE_EQ(l.xMin, -1.15);
    EXPECT_DOUBLE_EQ(l.xMax, 0.65);
    EXPECT_DOUBLE_EQ(l.yMin, -1.2);
    EXPECT_DOUBLE_EQ(l.yMax, 1.2);
    EXPECT_EQ(CountColour(d.image, CPairsPlot::kNewest), 0);
    for (const PlotPoint& p : d.points) EXPECT_EQ(Rgb(d.image, l.ToPixel(p.x, p.y)), CPairsPlot::kPoint);
    EXPECT_TRUE(Texts(l.yTicks).contains("-0,5"));
}

TEST(PairsPlotTest, OnePointOrNoneStillGivesARange) {
    const Drawn one = Draw({{"3", "7"}});
    EXPECT_DOUBLE_EQ(one.layout.xMin, 2);
    EXPECT_DOUBLE_EQ(one.layout.xMax, 4);
    EXPECT_DOUBLE_EQ(one.layout.yMin, 6);
    EXPECT_DOUBLE_EQ(one.layout.yMax, 8);
    EXPECT_EQ(Rgb(one.image, one.layout.ToPixel(3, 7)), CPairsPlot::kNewest);

    const Drawn none = Draw({{"0", "IMPOSSIBLE"}});
    EXPECT_TRUE(none.points.empty());
    EXPECT_DOUBLE_EQ(none.layout.xMin, -1);
    EXPECT_DOUBLE_EQ(none.layout.yMax, 1);
    EXPECT_EQ(Rgb(none.image, none.layout.ToPixel(0, 0.5)), CPairsPlot::kAxis);
}

// The widget paints what the table holds, again after each turn.
TEST(PairsPlotTest, TheWidgetFollowsTheTable) {
    CPairsTable table;
    CPairsPlot plot(&table);
    plot.resize(kSize);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    table.TurnCompleted({"1", "2"});
    table.TurnCompleted({"2", "4"});
    const QImage shown = plot.grab().toImage();
    const Drawn want = Draw({{"1", "2"}, {"2", "4"}});
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), want.image);
    // Enlarged, with its labels grown.
    const QSize large = kSize * 2;
    plot.resize(large);
    EXPECT_EQ(plot.grab().toImage().convertToFormat(QImage::Format_RGB32),
              Draw({{"1", "2"}, {"2", "4"}}, large).image);
}
