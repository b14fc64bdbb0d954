// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts: Windows faces on their Liberation equivalents, sized the Windows
// way (negative height: em height; positive: cell height; width: average
// character width), realised once per distinct spec.
#include "platform/gdi_internal.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Substitution {
    const char* face;  // lower case
    const char* family;
};

constexpr Substitution kSubstitutions[] = {
    {"arial", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"ms sans serif", "Liberation Sans"},
    {"courier new", "Liberation Mono"},
    {"", "Liberation Sans"},
};

std::string Lower(const CString& s) {
    std::string l(s);
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return l;
}

QString FamilyFor(const CString& face) {
    const std::string l = Lower(face);
    for (const auto& s : kSubstitutions)
        if (l == s.face) return QString::fromLatin1(s.family);
    return QString::fromUtf8(face.data(), qsizetype(face.size()));
}

QFont BaseFont(const FontSpec& spec, int emPixels) {
    QFont f(FamilyFor(spec.face));
    f.setPixelSize(std::max(1, emPixels));
    f.setWeight(QFont::Weight(std::clamp(spec.weight <= 0 ? FW_NORMAL : spec.weight, 1, 1000)));
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strikeOut);
    // Text output of the Windows platform applies no kerning: a text's
    // extent is the sum of its characters' advances.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::NoFontMerging));
    return f;
}

// The average character width the Windows platform reports for these
// faces: the classic letter-frequency weighting of a to z and the space
// (the faces' own table value is averaged over every glyph and comes out
// about a quarter wider, which would squeeze a requested width).
double WeightedAverageCharWidth(const QFont& f) {
    static constexpr int kWeights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6, 35, 20,
                                         56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2};
    const QFontMetricsF m(f);
    double sum = 166.0 * m.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < 26; ++i) sum += kWeights[i] * m.horizontalAdvance(QLatin1Char(char('a' + i)));
    return sum / 1000.0;
}

int CellHeight(const QFont& f) {
    QFontMetrics m(f);
    return m.ascent() + m.descent();
}

// Em height whose cell height is the requested one (or the nearest below).
int EmForCellHeight(const FontSpec& spec, int cell) {
    QFont probe = BaseFont(spec, 1000);
    QFontMetricsF m(probe);
    const double ratio = (m.ascent() + m.descent()) / 1000.0;
    int em = std::max(1, int(std::lround(cell / (ratio > 0 ? ratio : 1.0))));
    // Rounding of the ascent and descent may put the cell one off.
    for (int tries = 0; tries < 4 && em > 1 && CellHeight(BaseFont(spec, em)) > cell; ++tries) --em;
    for (int tries = 0; tries < 4 && CellHeight(BaseFont(spec, em + 1)) <= cell; ++tries) ++em;
    return em;
}

struct SpecKey {
    std::string face;
    int height, width, escapement, weight;
    bool italic, underline, strikeOut;
    bool operator==(const SpecKey&) const = default;
};

struct SpecKeyHash {
    std::size_t operator()(const SpecKey& k) const {
        std::size_t h = std::hash<std::string>()(k.face);
        for (int v : {k.height, k.width, k.escapement, k.weight,
                      int(k.italic) | int(k.underline) << 1 | int(k.strikeOut) << 2})
            h = h * 1000003u ^ std::hash<int>()(v);
        return h;
    }
};

// Distinct specs are few (sizes repeat from one fitting to the next); the
// bound only guards against a caller sweeping without end.
constexpr std::size_t kMaxCachedFonts = 4096;

}  // namespace

GdiFontObject::GdiFontObject(const QFont& f, const QRawFont& scaled) : font(f), raw(scaled) {
    if (raw.isValid()) {
        // As QFontMetrics rounds the same engine values.
        ascent = qRound(raw.ascent());
        descent = qRound(raw.descent());
    } else {
        const QFontMetrics m(font);
        ascent = m.ascent();
        descent = m.descent();
    }
    height = ascent + descent;
    ascii.fill(-1);
}

double GdiFontObject::AsciiAdvance(ushort u) const {
    if (ascii[u] < 0) {
        const QChar c(u);
        const QList<QPointF> advances =
            raw.isValid() ? raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QString(c)))
                          : QList<QPointF>();
        ascii[u] = advances.size() == 1 ? advances[0].x() : QFontMetricsF(font).horizontalAdvance(c);
    }
    return ascii[u];
}

int GdiFontObject::Width(const QString& text) const {
    double w = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 128 || u < 32) return QFontMetrics(font).horizontalAdvance(text);
        w += AsciiAdvance(u);
    }
    return qRound(w);
}

namespace {

// Characters that shaping without kerning leaves one glyph each, at its
// advance, whatever stands beside them: the digits, the capitals, the
// space and the signs of numbers (the card texts).
bool SetOneGlyphEach(const QString& text) {
    for (QChar c : text) {
        const ushort u = c.unicode();
        const bool digit = u >= '0' && u <= '9', capital = u >= 'A' && u <= 'Z';
        if (!digit && !capital && u != ' ' && u != ',' && u != '.' && u != '-' && u != '+') return false;
    }
    return true;
}

}  // namespace

// Such a text laid out from the face's glyphs at the advances its width
// adds up: what shaping gives, without shaping nor a font of this size
// from Qt's database. Empty when the face lacks one of its characters.
QList<QGlyphRun> GdiFontObject::RunOfGlyphs(const QString& text) const {
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || glyphs.contains(0u)) return {};
    QList<QPointF> at;
    at.reserve(glyphs.size());
    double x = 0;
    for (QChar c : text) {
        at.append(QPointF(x, 0));
        x += AsciiAdvance(c.unicode());
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(at);
    return {run};
}

const QList<QGlyphRun>& GdiFontObject::GlyphRuns(const QString& text) const {
    for (const ShapedText& s : m_shaped)
        if (!s.runs.isEmpty() && s.text == text) return s.runs;
    static const QList<QGlyphRun> none;
    for (QChar c : text)
        if (c.unicode() < 32 || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return none;
    QList<QGlyphRun> runs = raw.isValid() && SetOneGlyphEach(text) ? RunOfGlyphs(text) : QList<QGlyphRun>();
    if (runs.isEmpty()) {
        // Laid out as drawing a text at a point does: one line, no width.
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return none;
        }
        layout.endLayout();
        runs = layout.glyphRuns();
        // The runs stand on the line's baseline; put it at exactly 0.
        for (QGlyphRun& run : runs) {
            QList<QPointF> at = run.positions();
            for (QPointF& p : at) p.setY(0);
            run.setPositions(at);
        }
    }
    ShapedText& slot = m_shaped[m_nextShaped];
    m_nextShaped = (m_nextShaped + 1) % m_shaped.size();
    slot.text = text;
    slot.runs = std::move(runs);
    return slot.runs;
}

namespace {

// The font's metrics at its pixel size. Realising a font through Qt's font
// database costs a fontconfig match for every new size, and fitting a text
// tries dozens of sizes: one font of the same face and style is realised,
// and every size is scaled from it by the same font engine.
QRawFont ScaledMetrics(const QFont& f) {
    struct StyleKey {
        QString family;
        int weight, stretch;
        bool italic;
        bool operator==(const StyleKey&) const = default;
    };
    static std::vector<std::pair<StyleKey, QRawFont>> masters;
    const StyleKey key{f.family(), int(f.weight()), f.stretch(), f.italic()};
    auto it = std::find_if(masters.begin(), masters.end(), [&](const auto& m) { return m.first == key; });
    if (it == masters.end()) {
        QRawFont master = QRawFont::fromFont(f);
        if (!master.isValid()) return master;
        if (masters.size() >= 64) masters.clear();  // a bound for callers sweeping styles
        masters.emplace_back(key, master);
        it = std::prev(masters.end());
    }
    QRawFont scaled = it->second;
    if (scaled.pixelSize() != f.pixelSize()) scaled.setPixelSize(f.pixelSize());
    return scaled;
}

}  // namespace

void RegisterFontSubstitutions() {
    static const bool done = [] {
        QFont::insertSubstitution("arial", "Liberation Sans");
        QFont::insertSubstitution("Arial", "Liberation Sans");
        QFont::insertSubstitution("Times New Roman", "Liberation Serif");
        QFont::insertSubstitution("times new roman", "Liberation Serif");
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        QFont::insertSubstitution("Courier New", "Liberation Mono");
        return true;
    }();
    (void)done;
}

int ScreenDpiY() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = app->primaryScreen()) {
            const int dpi = int(std::lround(s->logicalDotsPerInchY()));
            if (dpi > 0) return dpi;
        }
    }
    return 96;
}

const FontSpec& DefaultFontSpec() {
    static const FontSpec spec{0, 0, 0, 0, FW_NORMAL, false, false, false, "MS Sans Serif"};
    return spec;
}

std::shared_ptr<const GdiFontObject> RealiseFont(const FontSpec& spec) {
    RegisterFontSubstitutions();
    static std::unordered_map<SpecKey, std::shared_ptr<const GdiFontObject>, SpecKeyHash> cache;
    SpecKey key{Lower(spec.face), spec.height, spec.width,     spec.escapement,
                spec.weight,      spec.italic, spec.underline, spec.strikeOut};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;

    int em;
    if (spec.height < 0)
        em = spec.height == INT32_MIN ? 1 << 16 : -spec.height;
    else if (spec.height > 0)
        em = EmForCellHeight(spec, spec.height);
    else
        em = kDefaultFontEmHeight;
    em = std::min(em, 1 << 14);

    QFont f = BaseFont(spec, em);
    if (spec.width > 0) {
        const double natural = WeightedAverageCharWidth(f);
        if (natural > 0) f.setStretch(std::clamp(int(std::lround(100.0 * spec.width / natural)), 1, 4000));
    }
    auto obj = std::make_shared<GdiFontObject>(f, ScaledMetrics(f));
    obj->angle = spec.escapement / 10.0;
    if (cache.size() >= kMaxCachedFonts) cache.clear();
    cache.emplace(std::move(key), obj);
    return obj;
}

CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreatePointFont(int nPointSize, const char* face, CDC* pDC) {
    RegisterFontSubstitutions();
    const long long dpi = pDC ? pDC->DpiY() : ScreenDpiY();
    const long long em = dpi * nPointSize / 720;  // truncates toward zero
    m_spec = FontSpec{};
    m_spec.height = em > 0 ? -int(std::min<long long>(em, 1 << 14)) : 0;
    m_spec.face = face ? face : "";
    m_bCreated = true;
    return TRUE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE, BYTE, BYTE, BYTE, BYTE, const char* face) {
    RegisterFontSubstitutions();
    m_spec = FontSpec{};
    m_spec.height = nHeight;
    m_spec.width = nWidth < 0 ? -nWidth : nWidth;
    m_spec.escapement = nEscapement % 3600;
    m_spec.orientation = nOrientation;
    m_spec.weight = nWeight;
    m_spec.italic = bItalic != 0;
    m_spec.underline = bUnderline != 0;
    m_spec.strikeOut = cStrikeOut != 0;
    m_spec.face = face ? face : "";
    m_bCreated = true;
    return TRUE;
}
