// SPDX-License-Identifier: GPL-3.0-or-later
// The device context: selection, clipping, figures and block copies, all
// written straight into the target's scanlines so that every pixel is the
// one the Windows rules give.
#include "platform/gdi_internal.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The wrapper is attached on first use and then shared by every context: CreateCompatibleDC
// selects it first, and ForgetBitmap falls back to it.
CBitmap* StockCBitmap() {
    static CBitmap stock;
    if (!stock.IsCreated()) stock.Attach(StockBitmap());
    return &stock;
}

CFont* StockFont() {
    static CFont font;
    if (!font.IsCreated())
        font.CreateFont(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                        DefaultFontSpec().face.c_str());
    return &font;
}

// Orders the edges without shifting them, so the right and bottom stay exclusive: (10, 5, 2, 1)
// becomes (2, 1, 10, 5).
CRect Normalized(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return {l, t, r, b};
}

}  // namespace

CSize SizeOfScreen(const QScreen* s) {
    if (!s) return {0, 0};
    const QSize z = s->geometry().size();
    return {z.width(), z.height()};
}

// The pen and brush pointers are set directly, since the members' defaults already describe a
// solid black pen one pixel wide and a white brush. There is no target yet, so drawing does
// nothing until a bitmap is selected or an image attached.
CDC::CDC() {
    m_pPen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    m_pBrush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    m_pFont = StockFont();
    m_font = RealiseFont(m_pFont->Spec());
    SetCurrentPalette(DefaultPalette());
}

// The selected bitmap and the palette both point back at this context; both links are cut here so
// that neither is left with a pointer to a destroyed context.
CDC::~CDC() {
    if (m_pBitmap && m_pBitmap->GetSafeHandle()) m_pBitmap->GetSafeHandle()->selectedIn = nullptr;
    if (m_hPalette) {
        auto& u = m_hPalette->users;
        u.erase(std::remove(u.begin(), u.end(), this), u.end());
    }
}

// Takes over the resolution and screen size only. The scale is not copied from pDC: it comes with
// the bitmap selected below, and again with each later one.
BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    if (pDC) {
        m_nDpiY = pDC->m_nDpiY;
        m_screen = pDC->m_screen;
    } else {
        m_nDpiY = ScreenDpiY();
        // Without a GUI application the cast gives null and the default screen size stays.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            if (QScreen* s = app->primaryScreen()) m_screen = SizeOfScreen(s);
    }
    // With a bitmap selected from the start, the caller's first SelectObject has a previous one to
    // return, and selecting that back releases the caller's own.
    SelectObject(StockCBitmap());
    m_bCreated = true;
    return TRUE;
}

// Pen, brush, font and palette stay selected, and the palette still lists this context as a user
// until the destructor runs. A second call returns FALSE.
BOOL CDC::DeleteDC() {
    if (!m_bCreated) return FALSE;
    if (m_pBitmap && m_pBitmap->GetSafeHandle()) m_pBitmap->GetSafeHandle()->selectedIn = nullptr;
    m_pBitmap = nullptr;
    m_pTarget = nullptr;
    m_bClip = false;
    m_bCreated = false;
    return TRUE;
}

// A refused bitmap returns null and leaves the current selection, target and scale as they were.
// The clip rectangle is kept across a change of bitmap.
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    if (!pBitmap || !pBitmap->GetSafeHandle()) return nullptr;
    GdiBitmapObject* h = pBitmap->GetSafeHandle();
    if (h->kind != GdiBitmapObject::Device) return nullptr;
    // A bitmap belongs to one context at a time; the stock bitmap is exempt, because every memory
    // context starts with it.
    if (h->selectedIn && h->selectedIn != this && !h->stock) return nullptr;
    CBitmap* previous = m_pBitmap;
    // Released before the new link is set: when the same bitmap is selected again, the other order
    // would clear the link just made.
    if (previous && previous->GetSafeHandle()) previous->GetSafeHandle()->selectedIn = nullptr;
    m_pBitmap = pBitmap;
    if (!h->stock) h->selectedIn = this;
    m_pTarget = &h->image;
    m_dScale = h->scale;
    return previous;
}

// The attributes are copied here, so calling CreatePen on a selected pen changes nothing that is
// drawn until the pen is selected again.
CPen* CDC::SelectObject(CPen* pPen) {
    if (!pPen) return nullptr;
    CPen* previous = m_pPen;
    m_pPen = pPen;
    m_nPenStyle = pPen->Style();
    m_nPenWidth = pPen->Width();
    m_penColor = pPen->Color();
    return previous;
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
    if (!pBrush) return nullptr;
    CBrush* previous = m_pBrush;
    m_pBrush = pBrush;
    m_bBrushNull = pBrush->IsNull();
    m_brushColor = pBrush->Color();
    return previous;
}

CFont* CDC::SelectObject(CFont* pFont) {
    if (!pFont) return nullptr;
    CFont* previous = m_pFont;
    m_pFont = pFont;
    // A font that was deleted or never created draws with the default face, yet m_pFont keeps
    // pointing at it and the next selection returns it.
    m_font = RealiseFont(pFont->IsCreated() ? pFont->Spec() : DefaultFontSpec());
    return previous;
}

// GetStockObject returns the base type, so the index alone decides which cast is valid and which
// overload copies the attributes.
CGdiObject* CDC::SelectStockObject(int index) {
    CGdiObject* obj = GetStockObject(index);
    switch (index) {
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: return SelectObject(static_cast<CPen*>(obj));
    case WHITE_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: return SelectObject(static_cast<CBrush*>(obj));
    default: return nullptr;
    }
}

// Keeps the palette's list of users in step with m_hPalette: this context is in the list of the
// palette it holds and in no other.
void CDC::SetCurrentPalette(HPALETTE h) {
    if (h == m_hPalette) return;
    if (m_hPalette) {
        auto& u = m_hPalette->users;
        u.erase(std::remove(u.begin(), u.end(), this), u.end());
    }
    m_hPalette = h;
    if (h) h->users.push_back(this);
}

// The first branch needs the CBitmap to hold its handle still, so this has to run before the
// handle is cleared. The second covers a target that points into h without the bitmap being the
// current selection.
void CDC::ForgetBitmap(GdiBitmapObject* h) {
    if (m_pBitmap && m_pBitmap->GetSafeHandle() == h) {
        m_pBitmap = StockCBitmap();
        m_pTarget = &StockBitmap()->image;
        m_dScale = 1;
    } else if (m_pTarget == &h->image) {
        m_pTarget = nullptr;
    }
    h->selectedIn = nullptr;
}

// This removes the context from h->users, so a caller walking that list must not keep iterators
// across the call.
void CDC::ForgetPalette(GdiPaletteObject* h) {
    if (m_hPalette == h) SetCurrentPalette(DefaultPalette());
}

int CDC::SetMapMode(int mode) {
    const int previous = m_nMapMode;
    m_nMapMode = mode;
    return previous;
}

void CDC::LPtoDP(CRect*) const {}

int CDC::GetDeviceCaps(int index) const {
    switch (index) {
    case HORZRES: return m_screen.cx;
    case VERTRES: return m_screen.cy;
    case LOGPIXELSX:
    // One resolution serves both axes.
    case LOGPIXELSY: return m_nDpiY;
    case 12: return 32;  // bits per pixel
    case 14: return 1;  // planes
    default: return 0;
    }
}

// The context keeps the pointer without owning the image, which must outlive its use here. An
// image in another format is converted in place, because fills and copies write its scanlines as
// 32-bit QRgb values.
void CDC::AttachTarget(QImage* image) {
    if (image && !image->isNull() && !HoldsRgb32(image->format()))
        *image = image->convertToFormat(QImage::Format_RGB32);
    m_pTarget = image;
}

QImage* CDC::Target() const { return m_pTarget; }

// --- Clipping --------------------------------------------------------------

int CDC::DeviceEdge(double scale, int v) {
    // Rounded to the nearest, halves down, so that every edge of a scaled
    // figure and every block copied lands on the same device edges.
    return scale == 1 ? v : int(std::ceil(v * scale - 0.5));
}

// Each edge is rounded by itself, so neighbours meet without gap or overlap. At scale 1.5 the
// columns 0..1 and 1..2 become 0..1 and 1..3: widths 1 and 2, sharing edge 1.
CRect CDC::ToDevice(const CRect& r) const {
    if (m_dScale == 1) return r;
    return CRect(ToDevice(r.left), ToDevice(r.top), ToDevice(r.right), ToDevice(r.bottom));
}

namespace {

// The largest v whose device edge is at most d.
int FromDevice(double scale, int d) {
    if (scale == 1) return d;
    // A first estimate, which the two loops then correct for rounding. At scale 1.5 with d = 5 it
    // gives 3, whose edge is 4; the edge of 4 is 6, beyond d, so 3 stands.
    int v = int(std::floor((d + 0.5) / scale));
    while (CDC::DeviceEdge(scale, v + 1) <= d) ++v;
    while (v > 0 && CDC::DeviceEdge(scale, v) > d) --v;
    return v;
}

}  // namespace

CRect CDC::DrawBounds() const {
    if (!m_pTarget || m_pTarget->isNull()) return {};
    CRect b(0, 0, FromDevice(m_dScale, m_pTarget->width()), FromDevice(m_dScale, m_pTarget->height()));
    return m_bClip ? (b & m_clip) : b;
}

CRect CDC::DeviceBounds() const {
    if (!m_pTarget || m_pTarget->isNull()) return {};
    // The last intersection holds the result within the image, which FillDevice and BitBlt rely on
    // when they write raw scanlines.
    return ToDevice(DrawBounds()) & CRect(0, 0, m_pTarget->width(), m_pTarget->height());
}

int CDC::GetClipBox(CRect* r) const {
    // Without a target the clip rectangle is reported as it was set, or an empty one if there is
    // none.
    CRect box = m_pTarget ? DrawBounds() : (m_bClip ? m_clip : CRect());
    if (r) *r = box;
    return box.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(std::nullptr_t) {
    m_bClip = false;
    m_clip.SetRectEmpty();
    return SIMPLEREGION;
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    const CRect rc(l, t, r, b);
    // Repeated calls can only shrink the clip: 0..10 followed by 5..20 leaves 5..10. The first
    // call starts from the whole target, or from rc itself without one. An empty result still
    // counts as a clip and blocks all drawing until SelectClipRgn removes it.
    CRect base = m_bClip ? m_clip : rc;
    if (!m_bClip && m_pTarget && !m_pTarget->isNull()) base = DrawBounds();  // the whole target
    m_clip = base & rc;
    m_bClip = true;
    return m_clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

// --- Figures ---------------------------------------------------------------

void CDC::FillSolid(const CRect& r, COLORREF c) { FillDevice(ToDevice(r), c); }

void CDC::FillEdge(CRect r, COLORREF c, bool leading) {
    if (r.IsRectEmpty()) return;
    CRect d = ToDevice(r);
    // At scale 0.5 a strip 4..5 has both edges at device pixel 2. A leading strip then becomes
    // 2..3 and a trailing one 1..2, each on the inner side of its rectangle's edge.
    if (d.Width() == 0) (leading ? d.right : d.left) = leading ? d.left + 1 : d.right - 1;
    if (d.Height() == 0) (leading ? d.bottom : d.top) = leading ? d.top + 1 : d.bottom - 1;
    FillDevice(d, c);
}

void CDC::FillDevice(const CRect& device, COLORREF c) {
    const CRect d = device & DeviceBounds();
    // The bounds are empty without a target, so this return must come before m_pTarget is used.
    if (d.IsRectEmpty()) return;
    const QRgb p = ToQRgb(c);
    uchar* const bits = m_pTarget->bits();  // one detach check, not one per row
    const qsizetype stride = m_pTarget->bytesPerLine();
    for (int y = d.top; y < d.bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(row + d.left, row + d.right, p);
    }
}

// Reached only at scale 1, where x and y are also the target's own pixels.
void CDC::PlotPen(int x, int y) {
    const int w = m_nPenWidth;
    if (w <= 1) {
        if (DrawBounds().PtInRect({x, y}))
            reinterpret_cast<QRgb*>(m_pTarget->scanLine(y))[x] = ToQRgb(m_penColor);
        return;
    }
    // The square is centred for odd widths and leans left and up for even ones: at x = 10 a width
    // of 3 covers 9 to 11, a width of 2 covers 9 and 10.
    const int x0 = x - w / 2, y0 = y - w / 2;
    FillSolid(CRect(x0, y0, x0 + w, y0 + w), m_penColor);
}

// Bresenham from (x0, y0) up to, but without, (x1, y1).
void CDC::DrawPenLine(int x0, int y0, int x1, int y1) {
    if (m_nPenStyle == PS_NULL || !m_pTarget) return;
    if (m_dScale != 1) {
        DrawLineScaled({x0, y0}, {x1, y1});
        return;
    }
    // Widened first, as the difference of two int coordinates may not fit an int, and the error
    // term is doubled below.
    const long long dx = std::llabs((long long)x1 - x0), dy = std::llabs((long long)y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Only the part that can reach the target is walked: once a coordinate
    // is outside and not coming back, the rest of the line is too.
    const CRect b = DrawBounds();
    if (b.IsRectEmpty()) return;
    // A wide pen centred just outside the bounds still paints inside them, so the walk keeps a
    // margin of more than half the pen's width.
    const int reach = m_nPenWidth + 1;
    const int L = b.left - reach, R = b.right + reach, T = b.top - reach, B = b.bottom + reach;
    long long err = dx - dy;
    int x = x0, y = y0;
    // The end is tested before plotting, so it stays unpainted and a line of no length draws
    // nothing.
    while (x != x1 || y != y1) {
        const bool outX = x < L || x >= R, outY = y < T || y >= B;
        if (!outX && !outY)
            PlotPen(x, y);
        else if ((outX && (dx == 0 || (sx > 0 ? x >= R : x < L))) ||
                 (outY && (dy == 0 || (sy > 0 ? y >= B : y < T))))
            break;
        // From (0, 0) to (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0) and (2, 1); the
        // step to (3, 1) ends the loop.
        const long long e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    const CRect rc = Normalized(l, t, r, b);
    // Only PS_NULL is told apart; other styles draw solid. Without a pen the fill stops one pixel
    // short at right and bottom: (0, 0, 10, 10) fills 9 by 9 pixels.
    if (m_nPenStyle == PS_NULL) {
        if (!m_bBrushNull) FillSolid(CRect(rc.left, rc.top, rc.right - 1, rc.bottom - 1), m_brushColor);
        return TRUE;
    }
    const int w = m_nPenWidth;
    if (!m_bBrushNull) FillSolid(CRect(rc.left + w, rc.top + w, rc.right - w, rc.bottom - w), m_brushColor);
    // The strips overlap at the corners, which is harmless in one colour. The min and max keep a
    // pen wider than the rectangle from painting outside it.
    FillEdge(CRect(rc.left, rc.top, rc.right, std::min(rc.top + w, rc.bottom)), m_penColor, true);
    FillEdge(CRect(rc.left, std::max(rc.bottom - w, rc.top), rc.right, rc.bottom), m_penColor, false);
    FillEdge(CRect(rc.left, rc.top, std::min(rc.left + w, rc.right), rc.bottom), m_penColor, true);
    FillEdge(CRect(std::max(rc.right - w, rc.left), rc.top, rc.right, rc.bottom), m_penColor, false);
    return TRUE;
}

// Alternate fill of the pixels whose top-left corner lies inside (right and
// bottom edges outside), then the closed outline through every vertex.
BOOL CDC::Polygon(const CPoint* pts, int count) {
    if (!pts || count < 2) return FALSE;
    if (m_dScale != 1) {
        FillPolygonScaled(pts, count);
        return TRUE;
    }
    if (!m_bBrushNull && count >= 3) {
        const CRect bounds = DrawBounds();
        int ymin = pts[0].y, ymax = pts[0].y;
        for (int i = 1; i < count; ++i) {
            ymin = std::min(ymin, pts[i].y);
            ymax = std::max(ymax, pts[i].y);
        }
        // Rows outside the clip are skipped up front, so a huge figure costs only its visible
        // rows.
        ymin = std::max(ymin, bounds.top);
        ymax = std::min(ymax, bounds.bottom);
        std::vector<long long> xs;
        for (int y = ymin; y < ymax; ++y) {
            xs.clear();
            for (int i = 0; i < count; ++i) {
                CPoint a = pts[i], c = pts[(i + 1) % count];
                if (a.y == c.y) continue;
                if (a.y > c.y) std::swap(a, c);
                // The upper end counts and the lower does not, so a vertex shared by two edges
                // going the same way is counted once and each row gets an even number of
                // crossings.
                if (y < a.y || y >= c.y) continue;
                // ceil(a.x + (y - a.y) * (c.x - a.x) / (c.y - a.y))
                const long long den = c.y - a.y;
                const long long num = (long long)a.x * den + (long long)(y - a.y) * (c.x - a.x);
                long long q = num / den;
                // Division truncates towards zero, which is already the ceiling for negative
                // values: 7 / 2 gives 3 and needs the step to 4, while -7 / 2 gives -3 and does
                // not. The swap above keeps den positive.
                if (num % den != 0 && num > 0) ++q;
                xs.push_back(q);
            }
            std::sort(xs.begin(), xs.end());
            // Sorted crossings pair up as entry and exit. A square from (0, 0) to (4, 3) gives 0
            // and 4 on row 1, filling pixels 0 to 3.
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
                const long long x0 = std::max<long long>(xs[k], bounds.left);
                const long long x1 = std::min<long long>(xs[k + 1], bounds.right);
                if (x0 < x1) FillSolid(CRect(int(x0), y, int(x1), y + 1), m_brushColor);
            }
        }
    }
    // Each side leaves out its end point, and the next side starts there, so no vertex is missed.
    // Two points give a line drawn there and back.
    for (int i = 0; i < count; ++i) {
        const CPoint a = pts[i], c = pts[(i + 1) % count];
        DrawPenLine(a.x, a.y, c.x, c.y);
    }
    return TRUE;
}

// At another scale the figure is the one whose pixels scale 1 would give:
// its fill between the pixel centres of its corners, its outline a pen as
// wide as a pixel through them, both smoothed at the device's resolution.
namespace {

QPointF Centre(CPoint p) { return QPointF(p.x + 0.5, p.y + 0.5); }

}  // namespace

void CDC::FillPolygonScaled(const CPoint* pts, int count) {
    const CRect b = DeviceBounds();
    if (b.IsRectEmpty()) return;
    QPainter p(m_pTarget);
    // Set before the scaling, because b is already in device pixels.
    p.setClipRect(ToQRect(b));
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(m_dScale, m_dScale);
    QPolygonF poly;
    for (int i = 0; i < count; ++i) poly << Centre(pts[i]);
    const bool pen = m_nPenStyle != PS_NULL;
    p.setPen(pen ? QPen(QColor::fromRgb(ToQRgb(m_penColor)), std::max(1, m_nPenWidth), Qt::SolidLine,
                        Qt::SquareCap, Qt::MiterJoin)
                 : QPen(Qt::NoPen));
    p.setBrush(m_bBrushNull || count < 3 ? QBrush(Qt::NoBrush)
                                         : QBrush(QColor::fromRgb(ToQRgb(m_brushColor))));
    // drawPolygon fills by the odd-even rule unless told otherwise, matching the alternate fill at
    // scale 1.
    p.drawPolygon(poly);
}

// DrawPenLine has already dealt with the null pen and the missing target. Equal points return
// early, as the walk at scale 1 also draws nothing for them.
void CDC::DrawLineScaled(CPoint a, CPoint c) {
    const CRect b = DeviceBounds();
    if (b.IsRectEmpty() || a == c) return;
    QPainter p(m_pTarget);
    p.setClipRect(ToQRect(b));
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(m_dScale, m_dScale);
    p.setPen(QPen(QColor::fromRgb(ToQRgb(m_penColor)), std::max(1, m_nPenWidth), Qt::SolidLine, Qt::FlatCap));
    p.drawLine(Centre(a), Centre(c));
}

CPoint CDC::MoveTo(int x, int y) {
    const CPoint previous = m_pos;
    m_pos = {x, y};
    return previous;
}

// The end pixel is left for the next segment: from (0, 0), LineTo(5, 0) paints x = 0 to 4. The
// position moves even with a null pen.
BOOL CDC::LineTo(int x, int y) {
    DrawPenLine(m_pos.x, m_pos.y, x, y);
    m_pos = {x, y};
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    if (rop != PATCOPY) return FALSE;
    // A negative size extends left or up: x = 10 with w = -4 fills 6..10. A null brush paints
    // nothing but still succeeds.
    if (!m_bBrushNull) FillSolid(Normalized(x, y, x + w, y + h), m_brushColor);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* pSrc, int xSrc, int ySrc, DWORD rop) {
    // Handled before the source is checked, since a pattern fill needs none.
    if (rop == PATCOPY) return PatBlt(x, y, w, h, rop);
    if (rop != SRCCOPY || !pSrc || !pSrc->m_pTarget || !m_pTarget) return FALSE;
    if (w <= 0 || h <= 0) return TRUE;
    QImage* src = pSrc->m_pTarget;
    if (pSrc->m_dScale != m_dScale) {
        // Surfaces of two resolutions: the source is resampled smoothly.
        const CRect to = ToDevice(CRect(x, y, x + w, y + h));
        const CRect from = pSrc->ToDevice(CRect(xSrc, ySrc, xSrc + w, ySrc + h));
        const CRect b = DeviceBounds();
        QPainter p(m_pTarget);
        p.setClipRect(ToQRect(b));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Replaces the destination pixels instead of blending over them, as a plain copy does.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(ToQRect(to), *src, ToQRect(from));
        return TRUE;
    }
    const CRect dest = ToDevice(CRect(x, y, x + w, y + h));
    x = dest.left;
    y = dest.top;
    const int ox = pSrc->ToDevice(xSrc) - x, oy = pSrc->ToDevice(ySrc) - y;  // source = destination + offset
    // The source's extent in destination coordinates, which keeps reads within it. Copying from
    // xSrc = 2 to x = 10 gives ox = -8, so a source 100 wide covers 8..108.
    CRect srcInDest(-ox, -oy, src->width() - ox, src->height() - oy);
    const CRect d = dest & DeviceBounds() & srcInDest;
    if (d.IsRectEmpty()) return TRUE;
    const std::size_t bytes = std::size_t(d.Width()) * sizeof(QRgb);
    // Copying downwards within one image goes from the bottom row up, so that no row is
    // overwritten before it is read. Overlap within a row is left to memmove.
    const bool upward = src == m_pTarget && oy < 0;  // same image, source above
    // Taken before constBits: bits() may detach a shared image, and in a copy within one image the
    // source pointer would then refer to the old pixels.
    uchar* const toBits = m_pTarget->bits();
    const uchar* const fromBits = src->constBits();
    const qsizetype toStride = m_pTarget->bytesPerLine(), fromStride = src->bytesPerLine();
    for (int i = 0; i < d.Height(); ++i) {
        const int yy = upward ? d.bottom - 1 - i : d.top + i;
        const QRgb* from = reinterpret_cast<const QRgb*>(fromBits + (yy + oy) * fromStride) + d.left + ox;
        QRgb* to = reinterpret_cast<QRgb*>(toBits + yy * toStride) + d.left;
        std::memmove(to, from, bytes);
    }
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!DrawBounds().PtInRect({x, y})) return CLR_INVALID;
    // Below scale 1 the last pixels can round to the image's far edge. At scale 0.5 a target one
    // pixel wide has bounds of 3; x = 2 maps to device pixel 1 and is held at 0.
    const CPoint d(std::min(ToDevice(x), m_pTarget->width() - 1),
                   std::min(ToDevice(y), m_pTarget->height() - 1));
    return FromQRgb(m_pTarget->pixel(d.x, d.y));
}

int CDC::SetStretchBltMode(int mode) {
    const int previous = m_nStretchMode;
    m_nStretchMode = mode;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    const COLORREF previous = m_textColor;
    // Only the three colour bytes are kept, so CLR_INVALID would be stored as white.
    m_textColor = c & 0x00FFFFFF;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF c) {
    const COLORREF previous = m_bkColor;
    m_bkColor = c & 0x00FFFFFF;
    return previous;
}

int CDC::SetBkMode(int mode) {
    const int previous = m_nBkMode;
    m_nBkMode = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
    return previous;
}
