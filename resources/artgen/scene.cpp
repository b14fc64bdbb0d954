// SPDX-License-Identifier: GPL-3.0-or-later
// The machine scene. Everything is drawn in the background picture's own
// coordinates (800 x 600): the box with its lid, slot and Solution switch,
// the f on the front, the empty output card, and the crank at the right.
// The crank frames are crops of the same scene with the crank turned, so
// they blend with the background at every edge.
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Small deterministic generator: the artwork must be the same on every build.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    double next() {  // [0, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ & 0xffffff) / double(0x1000000);
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t state_;
};

QPainterPath polygonPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

struct Wood {
    QColor light, base, dark;
};

// Warm, slightly red wood, so that the box reads as the red box of the icon.
const Wood kFrontWood{QColor(214, 112, 58), QColor(188, 88, 42), QColor(150, 64, 30)};
const Wood kLidWood{QColor(236, 146, 84), QColor(220, 124, 66), QColor(190, 100, 50)};
const Wood kBattenWood{QColor(170, 76, 36), QColor(148, 62, 28), QColor(118, 48, 22)};
const Wood kLegWood{QColor(160, 72, 34), QColor(136, 58, 26), QColor(104, 42, 18)};
const QColor kOutline(58, 26, 10);

// Fills a face with wood: a shaded ground, grain lines that swerve around a
// few knots, and the face's outline. Grain runs along x unless vertical.
void paintWood(QPainter& p, const QPainterPath& face, const Wood& wood, QPointF lightFrom, QPointF lightTo,
               std::uint32_t seed, bool vertical = false, int knots = 2, double spacing = 3.2) {
    p.save();
    p.setClipPath(face, Qt::IntersectClip);
    QLinearGradient shade(lightFrom, lightTo);
    shade.setColorAt(0, wood.light);
    shade.setColorAt(0.55, wood.base);
    shade.setColorAt(1, wood.dark);
    p.fillPath(face, shade);

    QRectF box = face.boundingRect().adjusted(-12, -12, 12, 12);
    if (vertical) box = QRectF(box.top(), box.left(), box.height(), box.width());
    Random rnd(seed);
    struct Knot {
        double x, y, size;
    };
    std::vector<Knot> knotList;
    for (int i = 0; i < knots; ++i)
        knotList.push_back({rnd.range(box.left() + 20, box.right() - 20),
                            rnd.range(box.top() + 8, box.bottom() - 8), rnd.range(3.0, 6.0)});
    const double f1 = rnd.range(0.010, 0.020), f2 = rnd.range(0.035, 0.06);
    for (double y0 = box.top(); y0 < box.bottom(); y0 += spacing * rnd.range(0.6, 1.4)) {
        const double a1 = rnd.range(0.8, 2.4), a2 = rnd.range(0.2, 0.7);
        const double ph1 = rnd.range(0, 2 * kPi), ph2 = rnd.range(0, 2 * kPi);
        QPainterPath line;
        for (double x = box.left(); x <= box.right() + 4; x += 3) {
            double y = y0 + a1 * std::sin(x * f1 + ph1 + y0 * 0.05) + a2 * std::sin(x * f2 + ph2);
            for (const Knot& k : knotList) {
                const double dx = (x - k.x) / (k.size * 3.2);
                const double dy = y0 - k.y;
                y += (dy >= 0 ? 1 : -1) * k.size * 1.6 * std::exp(-dx * dx) *
                     std::exp(-std::abs(dy) / (k.size * 2.5));
            }
            const QPointF pt = vertical ? QPointF(y, x) : QPointF(x, y);
            if (line.elementCount() == 0)
                line.moveTo(pt);
            else
                line.lineTo(pt);
        }
        const bool darkLine = rnd.next() < 0.78;
        QColor c = darkLine ? wood.dark.darker(rnd.range(110, 150)) : wood.light.lighter(112);
        c.setAlpha(int(darkLine ? rnd.range(45, 110) : rnd.range(40, 80)));
        p.setPen(QPen(c, rnd.range(0.6, 1.5), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }
    for (const Knot& k : knotList) {
        const QPointF centre = vertical ? QPointF(k.y, k.x) : QPointF(k.x, k.y);
        const double rx = vertical ? k.size * 0.7 : k.size * 1.6;
        const double ry = vertical ? k.size * 1.6 : k.size * 0.7;
        for (int ring = 3; ring >= 1; --ring) {
            QColor c = wood.dark.darker(130 + 25 * (3 - ring));
            c.setAlpha(90 + 40 * (3 - ring));
            p.setPen(QPen(c, 0.9));
            p.setBrush(ring == 1 ? QBrush(c) : Qt::NoBrush);
            p.drawEllipse(centre, rx * ring / 3.0, ry * ring / 3.0);
        }
    }
    p.restore();
}

void outline(QPainter& p, const QPainterPath& path, double width = 2.4, QColor colour = kOutline) {
    p.save();
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// A groove between two planks: a dark cut with a lit lip under it.
void seam(QPainter& p, QPointF a, QPointF b, bool vertical = false) {
    p.save();
    QColor dark = kOutline;
    dark.setAlpha(200);
    p.setPen(QPen(dark, 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
    QColor lit(255, 210, 160, 110);
    p.setPen(QPen(lit, 1.0, Qt::SolidLine, Qt::FlatCap));
    const QPointF off = vertical ? QPointF(1.4, 0) : QPointF(0, 1.4);
    p.drawLine(a + off, b + off);
    p.restore();
}

void screw(QPainter& p, QPointF c, double r = 2.6) {
    p.save();
    QRadialGradient g(c - QPointF(r * 0.4, r * 0.4), r * 1.4);
    g.setColorAt(0, QColor(255, 240, 180));
    g.setColorAt(1, QColor(160, 120, 40));
    p.setPen(QPen(QColor(70, 50, 10), 0.9));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(80, 55, 10), 0.9));
    p.drawLine(c + QPointF(-r * 0.6, r * 0.3), c + QPointF(r * 0.6, -r * 0.3));
    p.restore();
}

void paintSkyAndGround(QPainter& p) {
    p.fillRect(0, 0, kSceneWidth, kHorizon, kSky);
    p.fillRect(0, kHorizon, kSceneWidth, kSceneHeight - kHorizon, kGround);
}

void cloud(QPainter& p, QPointF at, double scale) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double bumps[][3] = {{0, 0, 16},  {18, -8, 20}, {40, -2, 17},
                               {56, 6, 12}, {-14, 6, 11}, {24, 8, 15}};
    for (const auto& b : bumps)
        path.addEllipse(at + QPointF(b[0], b[1]) * scale, b[2] * scale, b[2] * scale * 0.82);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 228, 110));
    p.drawPath(path.simplified());
    p.setBrush(QColor(185, 245, 170));
    p.drawPath(path.simplified().translated(-2 * scale, -3 * scale).intersected(path));
    p.restore();
}

void grassTuft(QPainter& p, QPointF base, double size, std::uint32_t seed) {
    Random rnd(seed);
    p.save();
    const int blades = 5 + int(rnd.next() * 3);
    for (int i = 0; i < blades; ++i) {
        const double lean = rnd.range(-0.9, 0.9);
        const double h = size * rnd.range(0.6, 1.0);
        const QPointF root = base + QPointF(rnd.range(-size * 0.35, size * 0.35), 0);
        const QPointF tip = root + QPointF(lean * h * 0.7, -h);
        QPainterPath blade;
        blade.moveTo(root + QPointF(-1.6, 0));
        blade.quadTo(root + QPointF(lean * h * 0.2 - 1, -h * 0.6), tip);
        blade.quadTo(root + QPointF(lean * h * 0.2 + 1, -h * 0.6), root + QPointF(1.6, 0));
        blade.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? QColor(18, 112, 0) : QColor(64, 176, 22));
        p.drawPath(blade);
    }
    p.restore();
}

void flower(QPainter& p, QPointF c, QColor petal) {
    p.save();
    p.setPen(QPen(QColor(18, 100, 0), 1.4));
    p.drawLine(c, c + QPointF(1, 9));
    p.setPen(QPen(petal.darker(150), 0.8));
    p.setBrush(petal);
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * kPi / 5;
        p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * 3.2, 2.6, 2.6);
    }
    p.setBrush(QColor(255, 200, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 2.0, 2.0);
    p.restore();
}

// The landscape: clouds away from the card's path, tufts and flowers away
// from the picture's edges (the window's own bands continue them there)
// and from the place where the Solution panel opens.
void paintLandscape(QPainter& p) {
    cloud(p, QPointF(70, 150), 1.0);
    cloud(p, QPointF(600, 52), 1.15);
    cloud(p, QPointF(520, 150), 0.6);

    // The box's shadow on the ground.
    p.save();
    QRadialGradient shadow(QPointF(392, 568), 180);
    shadow.setColorAt(0, QColor(0, 40, 0, 120));
    shadow.setColorAt(0.75, QColor(0, 40, 0, 60));
    shadow.setColorAt(1, QColor(0, 40, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(392, 568), 190, 22);
    p.restore();

    const struct {
        double x, y, size;
    } tufts[] = {{60, 470, 14},  {140, 530, 18}, {225, 468, 12}, {90, 575, 12},
                 {545, 585, 14}, {640, 470, 16}, {735, 548, 18}, {752, 420, 12},
                 {600, 545, 12}, {700, 330, 10}, {250, 588, 10}};
    std::uint32_t seed = 11;
    for (const auto& t : tufts) grassTuft(p, QPointF(t.x, t.y), t.size, seed++);
    flower(p, QPointF(110, 470), QColor(255, 255, 255));
    flower(p, QPointF(190, 545), QColor(255, 230, 60));
    flower(p, QPointF(676, 500), QColor(255, 255, 255));
    flower(p, QPointF(730, 390), QColor(255, 150, 200));
    flower(p, QPointF(45, 520), QColor(255, 150, 200));
}

void paintLeg(QPainter& p, QPointF topLeft, QPointF topRight, QPointF bottomRight, QPointF bottomLeft,
              const Wood& wood, std::uint32_t seed) {
    const QPainterPath leg = polygonPath({topLeft, topRight, bottomRight, bottomLeft});
    paintWood(p, leg, wood, topLeft, topRight, seed, true, 1, 3.0);
    outline(p, leg, 2.2);
    // A dark foot.
    const QPainterPath foot = polygonPath({bottomLeft + QPointF(-1.5, -7), bottomRight + QPointF(1.5, -7),
                                           bottomRight + QPointF(1.5, 0), bottomLeft + QPointF(-1.5, 0)});
    p.save();
    p.setPen(QPen(kOutline, 1.6));
    p.setBrush(QColor(70, 40, 24));
    p.drawPath(foot);
    p.restore();
}

void paintBoxBody(QPainter& p, const Fonts& fonts) {
    // Back legs, peeking out behind the hanging output card.
    paintLeg(p, {299, 424}, {313, 424}, {313, 522}, {300, 522}, kLegWood, 21);
    paintLeg(p, {467, 424}, {481, 424}, {480, 522}, {467, 522}, kLegWood, 22);
    // Front legs, continuing the slant of the box's front edges.
    paintLeg(p, {272, 424}, {296, 424}, {305, 566}, {285, 566}, kBattenWood, 23);
    paintLeg(p, {484, 424}, {508, 424}, {495, 566}, {475, 566}, kBattenWood, 24);

    // Front face: three planks between two corner battens.
    const QPainterPath front = polygonPath({{263, 318}, {517, 318}, {508, 420}, {272, 420}});
    paintWood(p, front, kFrontWood, QPointF(300, 318), QPointF(470, 425), 31, false, 3);
    seam(p, {266, 352}, {514, 352});
    seam(p, {269, 386}, {511, 386});
    const QPainterPath leftBatten = polygonPath({{263, 318}, {282, 318}, {290, 420}, {272, 420}});
    const QPainterPath rightBatten = polygonPath({{498, 318}, {517, 318}, {508, 420}, {490, 420}});
    paintWood(p, leftBatten, kBattenWood, QPointF(263, 318), QPointF(290, 420), 32, true, 0);
    paintWood(p, rightBatten, kBattenWood, QPointF(498, 318), QPointF(517, 420), 33, true, 0);
    outline(p, leftBatten, 1.6);
    outline(p, rightBatten, 1.6);
    for (double y : {328.0, 410.0}) {
        screw(p, QPointF(272.5 + (y - 318) * 0.088 + 4.5, y));
        screw(p, QPointF(507.5 - (y - 318) * 0.088 - 4.5, y));
    }
    // Bottom rim, with the dark slit the output card comes out of.
    const QPainterPath rim = polygonPath({{271, 419}, {509, 419}, {509, 427}, {271, 427}});
    paintWood(p, rim, kBattenWood, QPointF(0, 419), QPointF(0, 427), 34, false, 0, 2.5);
    outline(p, rim, 1.8);
    p.fillRect(QRectF(312, 423.5, 156, 3.5), QColor(30, 12, 4));
    outline(p, front, 2.6);

    // The plaque with the large f.
    const QPointF centre(390, 369);
    QPainterPath plaque;
    plaque.addEllipse(centre, 54, 44);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 24, 8, 90));
    p.drawPath(plaque.translated(2.5, 3));
    QRadialGradient cream(centre - QPointF(18, 16), 70);
    cream.setColorAt(0, QColor(255, 252, 236));
    cream.setColorAt(1, QColor(240, 222, 178));
    p.setBrush(cream);
    p.setPen(QPen(QColor(150, 110, 40), 3.2));
    p.drawPath(plaque);
    p.setPen(QPen(QColor(200, 160, 80), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 49, 39);
    QFont serif = fonts.serifBoldItalic;
    serif.setPixelSize(100);
    QPainterPath f;
    f.addText(0, 0, serif, "f");
    const QRectF fb = f.boundingRect();
    const double scale = 76.0 / fb.height();
    QTransform t;
    t.translate(centre.x() + 2, centre.y());
    t.scale(scale, scale);
    t.translate(-fb.center().x(), -fb.center().y());
    f = t.map(f);
    // Widened, so that the letter reads as painted with a broad brush.
    QPainterPathStroker broad;
    broad.setWidth(3.5);
    broad.setJoinStyle(Qt::RoundJoin);
    f = f.united(broad.createStroke(f)).simplified();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 70, 0, 90));
    p.drawPath(f.translated(2.5, 2.5));
    QLinearGradient green(QPointF(0, 330), QPointF(0, 410));
    green.setColorAt(0, QColor(110, 240, 80));
    green.setColorAt(1, QColor(20, 170, 20));
    p.setBrush(green);
    p.setPen(QPen(QColor(0, 70, 0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(f);
    p.restore();
}

void paintLid(QPainter& p, const Fonts& fonts) {
    // Top face, seen from above, its edges converging toward the back.
    const QPainterPath top = polygonPath({{263, 309}, {517, 309}, {497, 180}, {283, 180}});
    paintWood(p, top, kLidWood, QPointF(300, 180), QPointF(480, 310), 41, false, 2, 3.6);
    seam(p, {277.3, 216}, {502.7, 216});
    seam(p, {271, 259}, {509, 259});
    // Front edge of the lid.
    const QPainterPath edge = polygonPath({{263, 309}, {517, 309}, {517, 318}, {263, 318}});
    paintWood(p, edge, kBattenWood, QPointF(0, 309), QPointF(0, 318), 42, false, 0, 2.5);
    outline(p, edge, 2.0);
    outline(p, top, 2.6);
    for (QPointF s : {QPointF(290, 188), QPointF(490, 188), QPointF(276, 300), QPointF(504, 300)})
        screw(p, s, 2.4);

    // The slot: a dark opening whose front lip is the line where the card
    // goes out of sight (row 198), in a brass mouth plate.
    p.save();
    QPainterPath mouth;
    mouth.addRoundedRect(QRectF(325, 183, 130, 26), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 24, 8, 110));
    p.drawPath(mouth.translated(1.5, 2.5));
    QLinearGradient brass(QPointF(0, 183), QPointF(0, 209));
    brass.setColorAt(0, QColor(170, 120, 30));
    brass.setColorAt(0.45, QColor(255, 226, 120));
    brass.setColorAt(1, QColor(196, 140, 40));
    p.setBrush(brass);
    p.setPen(QPen(QColor(90, 60, 10), 1.6));
    p.drawPath(mouth);
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient hole(QPointF(0, 189), QPointF(0, 198));
    hole.setColorAt(0, QColor(10, 4, 0));
    hole.setColorAt(1, QColor(48, 22, 6));
    p.fillRect(QRect(335, 189, 110, 9), hole);
    p.fillRect(QRect(335, 198, 110, 1), QColor(255, 240, 170));
    p.restore();
    screw(p, QPointF(331, 196), 2.2);
    screw(p, QPointF(449, 196), 2.2);

    // The Solution switch: a label plate with the white knob at its left.
    p.save();
    const QPainterPath plate = polygonPath({{273.5, 265}, {398, 265}, {399, 301}, {268.5, 301}});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 24, 8, 100));
    p.drawPath(plate.translated(1.5, 2.5));
    QLinearGradient ivory(QPointF(0, 265), QPointF(0, 301));
    ivory.setColorAt(0, QColor(255, 248, 222));
    ivory.setColorAt(1, QColor(236, 216, 170));
    p.setBrush(ivory);
    p.setPen(QPen(QColor(150, 110, 40), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(plate);
    // Socket and knob.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 50, 40));
    p.drawEllipse(QRectF(275, 271, 27.5, 24.5));
    p.setBrush(QColor(40, 30, 20, 120));
    p.drawEllipse(QRectF(279, 276, 22, 19));
    QRadialGradient knob(QPointF(284, 278), 14);
    knob.setColorAt(0, QColor(255, 255, 255));
    knob.setColorAt(0.7, QColor(250, 250, 250));
    knob.setColorAt(1, QColor(214, 214, 220));
    p.setBrush(knob);
    p.setPen(QPen(QColor(0, 0, 0), 1.5));
    p.drawEllipse(QRectF(278, 273.5, 21.5, 18.5));
    QFont sans = fonts.sansBold;
    sans.setPixelSize(18);
    QPainterPath word;
    word.addText(306, 290, sans, "Solution");
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 20, 8));
    p.drawPath(word);
    p.restore();
}

// The empty output card, exactly the final shape of the card that grows
// out of the box, outlined with a one-pixel black line.
void paintOutputCard(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::white);
    const QPoint corners[] = {{318, 427}, {458, 427}, {466, 547}, {311, 547}};
    p.drawPolygon(corners, 4);
    p.restore();
}

const QPointF kHub(615, 336);
constexpr double kCrankRadius = 96;

// Iron bracket bolted on the right batten, holding the crank's axle.
void paintBracket(QPainter& p) {
    QPainterPath arm = polygonPath({{497, 321}, {615, 312}, {615, 360}, {497, 352}});
    QPainterPath boss;
    boss.addEllipse(kHub, 28, 28);
    const QPainterPath bracket = arm.united(boss);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 20, 8, 90));
    p.drawPath(bracket.translated(2, 3));
    QLinearGradient iron(QPointF(0, 310), QPointF(0, 365));
    iron.setColorAt(0, QColor(150, 156, 170));
    iron.setColorAt(0.5, QColor(96, 100, 114));
    iron.setColorAt(1, QColor(60, 62, 74));
    p.setBrush(iron);
    p.setPen(QPen(QColor(25, 25, 32), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(bracket);
    p.setPen(QPen(QColor(210, 214, 226, 170), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(500, 323.5), QPointF(590, 316.5));
    p.restore();
    screw(p, QPointF(504, 328), 2.6);
    screw(p, QPointF(504, 346), 2.6);
}

// The crank at an angle measured clockwise from the x axis (y points down):
// a brass cog, the yellow arm and its handle, lit from the upper left
// whatever the angle.
void paintCrank(QPainter& p, double degrees) {
    const double a = degrees * kPi / 180;
    // Cog with eight teeth, turning with the arm.
    QPainterPath cog;
    const int teeth = 8;
    QPolygonF outlinePoints;
    for (int i = 0; i < teeth; ++i) {
        const double base = a + i * 2 * kPi / teeth;
        const double step = 2 * kPi / teeth;
        const double angles[] = {base - step * 0.30, base - step * 0.16, base + step * 0.16,
                                 base + step * 0.30};
        const double radii[] = {36, 45, 45, 36};
        for (int k = 0; k < 4; ++k)
            outlinePoints << kHub + QPointF(std::cos(angles[k]), std::sin(angles[k])) * radii[k];
    }
    cog.addPolygon(outlinePoints);
    cog.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 20, 8, 80));
    p.drawPath(cog.translated(2, 3));
    QRadialGradient brass(kHub - QPointF(16, 16), 62);
    brass.setColorAt(0, QColor(255, 232, 140));
    brass.setColorAt(0.6, QColor(222, 170, 50));
    brass.setColorAt(1, QColor(160, 110, 20));
    p.setBrush(brass);
    p.setPen(QPen(QColor(90, 60, 10), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(cog);
    p.setPen(QPen(QColor(120, 80, 10), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kHub, 29, 29);
    // Spokes' holes in the cog show the turn even where the arm is not.
    p.setBrush(QColor(90, 60, 20));
    p.setPen(QPen(QColor(80, 50, 10), 1.0));
    for (int i = 0; i < 4; ++i) {
        const double h = a + kPi / 4 + i * kPi / 2;
        p.drawEllipse(kHub + QPointF(std::cos(h), std::sin(h)) * 19, 5, 5);
    }

    // The arm: a tapered bar from the hub to the handle.
    const QPointF dir(std::cos(a), std::sin(a));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF end = kHub + dir * kCrankRadius;
    QPainterPath arm;
    arm.moveTo(kHub + normal * 11);
    arm.lineTo(end + normal * 7);
    arm.arcTo(QRectF(end - QPointF(7, 7), QSizeF(14, 14)), -std::atan2(normal.y(), normal.x()) * 180 / kPi,
              -180);
    arm.lineTo(kHub - normal * 11);
    arm.arcTo(QRectF(kHub - QPointF(11, 11), QSizeF(22, 22)),
              -std::atan2(-normal.y(), -normal.x()) * 180 / kPi, -180);
    arm.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 20, 8, 90));
    p.drawPath(arm.translated(3, 4));
    QLinearGradient yellow(kHub + QPointF(-60, -60), kHub + QPointF(60, 60));
    yellow.setColorAt(0, QColor(255, 240, 90));
    yellow.setColorAt(1, QColor(236, 168, 0));
    p.setBrush(yellow);
    p.setPen(QPen(QColor(100, 62, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arm);
    // A highlight along the lit side of the bar, and a shade along the other.
    const QPointF lit = (normal.x() + normal.y() < 0 ? normal : -normal);
    p.setPen(QPen(QColor(255, 252, 200, 200), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(kHub + dir * 14 + lit * 5.5, end - dir * 4 + lit * 3.5);
    p.setPen(QPen(QColor(170, 100, 0, 150), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(kHub + dir * 14 - lit * 6.5, end - dir * 4 - lit * 4.5);
    // Hub cap.
    QRadialGradient cap(kHub - QPointF(4, 4), 14);
    cap.setColorAt(0, QColor(255, 255, 220));
    cap.setColorAt(1, QColor(190, 140, 30));
    p.setBrush(cap);
    p.setPen(QPen(QColor(90, 60, 10), 1.6));
    p.drawEllipse(kHub, 9, 9);
    p.setBrush(QColor(90, 60, 10));
    p.setPen(Qt::NoPen);
    p.drawEllipse(kHub, 2.5, 2.5);

    // Handle: a round grip pointing toward the viewer.
    p.setBrush(QColor(40, 20, 8, 100));
    p.drawEllipse(end + QPointF(3, 5), 17, 17);
    p.setBrush(QColor(190, 40, 20));
    p.setPen(QPen(QColor(90, 20, 8), 2.0));
    p.drawEllipse(end + QPointF(0, 2.5), 16.5, 16.5);
    QRadialGradient grip(end - QPointF(6, 7), 22);
    grip.setColorAt(0, QColor(255, 150, 120));
    grip.setColorAt(0.5, QColor(232, 60, 36));
    grip.setColorAt(1, QColor(170, 30, 14));
    p.setBrush(grip);
    p.drawEllipse(end, 15.5, 15.5);
    p.setBrush(QColor(255, 230, 220, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(end - QPointF(5.5, 6), 4.5, 3.2);
    p.restore();
}

}  // namespace

// Frame k is the rest position turned back by k steps of 15 degrees, so
// that playing the frames from 23 down to 0 turns the crank clockwise.
double crankAngle(int frame) { return 90.0 - 15.0 * frame; }

QImage renderScene(const Fonts& fonts, int crankFrame, int scale) {
    QImage image(kSceneWidth * scale, kSceneHeight * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    paintSkyAndGround(p);
    paintLandscape(p);
    paintBoxBody(p, fonts);
    paintLid(p, fonts);
    paintOutputCard(p);
    paintBracket(p);
    paintCrank(p, crankAngle(crankFrame));
    p.end();
    return image;
}

}  // namespace art
