// SPDX-License-Identifier: GPL-3.0-or-later
// The double-buffered paint, the static layers of the scene and the fitting
// of the card texts.
#include "scene/NuvraView.h"

#include <algorithm>

namespace {

constexpr COLORREF kSky = RGB(0, 206, 0);
constexpr COLORREF kGround = RGB(33, 144, 0);
constexpr COLORREF kCardFill = RGB(140, 255, 140);
constexpr COLORREF kCardText = RGB(100, 100, 100);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr const char* kCardFace = "arial";
// The height the input card's text stays under, typed or not.
constexpr int kInputTextHeightLimit = 70;

// A measured text centred in r; every division truncates toward zero.
CRect CentreIn(CSize ext, const CRect& r) {
    const int dx = (r.Width() - ext.cx) / 2;
    const int mid = (r.top + r.bottom) / 2;
    return CRect(r.left + dx, mid - ext.cy / 2, r.right - dx, mid + ext.cy / 2);
}

int NinetyPercent(int pixels) { return static_cast<int>(0.9 * pixels); }

// A rectangle drawn with the selected pen and filled with colour.
void FilledRectangle(CDC* pDC, const CRect& r, COLORREF colour) {
    CBrush brush(colour);
    const CSelection selected(pDC, &brush);
    pDC->Rectangle(r);
}

// The rectangle r painted in colour, whatever the pen.
void FillWith(CDC* pDC, const CRect& r, COLORREF colour) {
    CBrush brush(colour);
    const CSelection selected(pDC, &brush);
    pDC->PatBlt(r.left, r.top, r.Width(), r.Height(), PATCOPY);
}

// Whether a picture paints every pixel of the rectangle it is drawn into,
// so that what lies under it need not be drawn first.
bool CoversItsRectangle(const CDib& dib) {
    const BITMAPINFOHEADER* h = dib.GetInfoHeader();
    return h && dib.GetBits() && h->biCompression == BI_RGB;
}

// The parts of r outside hole: none, r itself, or up to four strips.
int Outside(const CRect& r, const CRect& hole, CRect parts[4]) {
    const CRect common = r & hole;
    if (common.IsRectEmpty()) {
        parts[0] = r;
        return r.IsRectEmpty() ? 0 : 1;
    }
    int n = 0;
    const CRect strips[4] = {
        CRect(r.left, r.top, r.right, common.top),
        CRect(r.left, common.bottom, r.right, r.bottom),
        CRect(r.left, common.top, common.left, common.bottom),
        CRect(common.right, common.top, r.right, common.bottom),
    };
    for (const CRect& strip : strips)
        if (!strip.IsRectEmpty()) parts[n++] = strip;
    return n;
}

// Runs draw clipped to the part of the clip box outside hole: a layer that
// a later opaque one covers whole is only drawn where it still shows. The
// pixels are those of drawing everything; only the hidden work goes.
template <class Draw>
void DrawOutside(CDC* pDC, const CRect& hole, Draw draw) {
    CRect box;
    pDC->GetClipBox(&box);
    CRect parts[4];
    const int n = Outside(box, hole, parts);
    if (n == 1 && parts[0] == box) {
        draw();
        return;
    }
    for (int i = 0; i < n; ++i) {
        pDC->SelectClipRgn(nullptr);
        pDC->IntersectClipRect(parts[i]);
        draw();
    }
    pDC->SelectClipRgn(nullptr);
    pDC->IntersectClipRect(box);
}

}  // namespace

CSize CNuvraView::MeasureText(CDC* pDC, const CString& text, int nSize) {
    CFont font;
    font.CreatePointFont(nSize, kCardFace, nullptr);
    const CSelection selected(pDC, &font);
    return pDC->GetTextExtent(text);
}

void CNuvraView::DrawCardText(CDC* pDC, const CString& text, CRect rect, int nSize, UINT format) {
    CFont font;
    font.CreatePointFont(nSize, kCardFace, nullptr);
    const CSelection selected(pDC, &font);
    pDC->DrawText(text, &rect, format);
}

int CNuvraView::FitFontSize(const CString& text, int nStartSize, int nWidthLimit, int nHeightLimit,
                            CDC* pDC) {
    // Far beyond any size whose text stays under the limits; only a text
    // that measures nothing at every size could get here.
    constexpr int kSizeGuard = 100000;
    const auto reaches = [&](int size) {
        const CSize ext = MeasureText(pDC, text, size);
        return ext.cx >= nWidthLimit || ext.cy >= nHeightLimit;
    };
    // The answer is the size before the first one, growing by one from the
    // start, whose text reaches a limit (or the guard). From 8 tenths up a
    // text's extent never shrinks as its size grows, and every size below
    // has no height and measures as the start does (the default font): so
    // that size is found with steps doubled, then halved, some twenty
    // measurements instead of hundreds.
    if (nStartSize >= kSizeGuard || reaches(nStartSize)) return nStartSize - 1;
    int under = nStartSize;  // stays under both limits
    int over = kSizeGuard;  // reaches a limit, or is the guard
    for (int step = 1; under < kSizeGuard; step *= 2) {
        const int size = std::min(under + step, kSizeGuard);
        if (reaches(size)) {
            over = size;
            break;
        }
        under = size;
    }
    if (under == kSizeGuard) return kSizeGuard - 1;
    while (over - under > 1) {
        const int size = under + (over - under) / 2;
        (reaches(size) ? over : under) = size;
    }
    return over - 1;
}

void CNuvraView::FitCardTexts() {
    CClientDC dc(this);

    m_nInputFontSize =
        FitFontSize(m_strInput, 1, NinetyPercent(m_rectInputCard.Width()), kInputTextHeightLimit, &dc);
    m_rectInputText = CentreIn(MeasureText(&dc, m_strInput, m_nInputFontSize), m_rectInputCard);

    m_nOutputFontSize = FitFontSize(m_strOutput, 1, NinetyPercent(m_nOutputCardWidth),
                                    NinetyPercent(m_rectInputCard.Height()), &dc);
    m_rectOutputText = OutputTextRect(MeasureText(&dc, m_strOutput, m_nOutputFontSize));
    NotifyAccessibleChange(this);
}

void CNuvraView::DrawBands(CDC* pDC) {
    const CSelection<CPen> pen(pDC, NULL_PEN);
    FilledRectangle(pDC, BandRect(true), kSky);
    FilledRectangle(pDC, BandRect(false), kGround);
}

void CNuvraView::DrawScenePicture(CDC* pDC, CDib& dib, const CRect& rect) {
    const int horizon = ScenePoint(0, kHorizonRow).y;
    if (dib.GetPixelSize() != rect.Size() || horizon <= rect.top || horizon >= rect.bottom) {
        dib.Draw(pDC, rect.TopLeft(), rect.Size());
        return;
    }
    const int sky = horizon - rect.top;
    dib.Draw(pDC, rect.TopLeft(), CSize(rect.Width(), sky), CRect(0, 0, rect.Width(), sky));
    dib.Draw(pDC, CPoint(rect.left, horizon), CSize(rect.Width(), rect.bottom - horizon),
             CRect(0, sky, rect.Width(), rect.Height()));
}

COLORREF CNuvraView::SurroundColor(int y) const { return IsAboveHorizon(y) ? kSky : kGround; }

void CNuvraView::DrawInputCardText(CDC* pDC) {
    pDC->SetTextColor(kCardText);
    pDC->SetBkColor(kCardFill);
    DrawCardText(pDC, m_strInput, m_rectInputText, m_nInputFontSize, DT_CENTER);
    pDC->SetTextColor(kBlack);
    pDC->SetBkColor(kWhite);
}

void CNuvraView::DrawEditText(CDC* pDC) {
    pDC->SetTextColor(kCardText);
    // An empty buffer sizes the box for one digit, so the caret has a
    // digit's height.
    const CString measured = m_strEdit.empty() ? CString("8") : m_strEdit;
    const int size =
        FitFontSize(measured, 0, NinetyPercent(m_rectInputCard.Width()), kInputTextHeightLimit, pDC);

    CFont font;
    font.CreatePointFont(size, kCardFace, nullptr);
    const CSelection selected(pDC, &font);
    m_rectEditText = CentreIn(pDC->GetTextExtent(measured), m_rectInputCard);
    pDC->SetBkColor(kCardFill);
    CRect box = m_rectEditText;
    pDC->DrawText(m_strEdit, &box, DT_CENTER);

    HideCaret();
    DestroyCaret();
    CreateSolidCaret(2 * GetSystemMetrics(SM_CXBORDER), m_rectEditText.Height());
    SetCaretPos(m_strEdit.empty() ? m_rectEditText.TopLeft()
                                  : CPoint(m_rectEditText.right, m_rectEditText.top));
    ShowCaret();

    pDC->SetTextColor(kBlack);
    pDC->SetBkColor(kWhite);
}

void CNuvraView::OnDraw(CDC* pDC) {
    if (m_bLayoutPending) {
        LayoutScene();
        Step();
        m_bLayoutPending = false;
    }

    // The background picture hides the bands under it, and once the card
    // sinks into the slot the crank frame hides the background under it.
    const CRect bandsHole = CoversItsRectangle(m_dibBackground) ? m_rectBackground : CRect();
    DrawOutside(pDC, bandsHole, [&] { DrawBands(pDC); });
    pDC->SelectStockObject(BLACK_PEN);
    const bool crankOnTop = m_nTurnStep >= kTurnSinkFirst && m_nTurnStep <= kTurnLast &&
                            CoversItsRectangle(m_dibCrank[CrankFrameAt(m_nTurnStep)]);
    DrawOutside(pDC, crankOnTop ? m_rectCrank : CRect(),
                [&] { DrawScenePicture(pDC, m_dibBackground, m_rectBackground); });

    FilledRectangle(pDC, m_rectInputCard, kCardFill);

    if (m_bEditing)
        DrawEditText(pDC);
    else
        DrawInputCardText(pDC);

    if (m_bOutputCardOut && m_nTurnStep < 0) {
        CRect text = m_rectOutputText;
        text.OffsetRect(0, m_nOutputTextDrop);
        CRect card;
        DrawOutputCard(pDC, kTurnLast, text, &card);
    }

    // One animation layer: the turn, else the panel, else a held card.
    if (m_nTurnStep >= 0) {
        DrawTurnPhase(pDC);
    } else if (m_nSolutionStep >= 0) {
        DrawSolutionPanel(pDC);
    } else if (m_bDragging) {
        pDC->Rectangle(m_rectDragCard);
        DrawCardText(pDC, m_strInput, m_rectDragCard, m_nInputFontSize,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CNuvraView::PaintBeyondSurface(CDC* pDC, const CRect& box) {
    // The window shows what the scene's rules give beyond the surface, as
    // if it were larger: the window colour, and the bands where they reach.
    CRect strips[2];
    if (box.right > kSurfaceWidth)
        strips[0] = CRect(std::max(box.left, kSurfaceWidth), box.top, box.right, box.bottom);
    if (box.bottom > kSurfaceHeight)
        strips[1] = CRect(box.left, std::max(box.top, kSurfaceHeight), std::min(box.right, kSurfaceWidth),
                          box.bottom);

    for (const CRect& strip : strips) {
        if (strip.IsRectEmpty()) continue;
        pDC->SelectClipRgn(nullptr);
        pDC->IntersectClipRect(strip);
        FillWith(pDC, strip, GetSysColor(COLOR_WINDOW));
        DrawBands(pDC);
    }
    pDC->SelectClipRgn(nullptr);
    pDC->IntersectClipRect(box);
}

void CNuvraView::InvalidateScene() {
    const CRect extent = BandsExtent();
    RepaintsOverOutputCard(extent);
    if (m_rectExtentShown.IsRectEmpty() || m_rectExtentShown != extent) {
        Invalidate(FALSE);
        return;
    }
    // The card in hand is the one thing drawn outside the extent; where
    // it was last drawn, it is gone from now on or drawn again.
    CRect changed = extent;
    if (!m_rectDragCard.IsRectEmpty()) changed.UnionRect(extent, m_rectDragCard);
    InvalidateRect(&changed, FALSE);
}

void CNuvraView::OnPaint() {
    CPaintDC dc(this);
    CRect box;
    dc.GetClipBox(&box);

    if (!m_pMemDC || !m_pMemDC->IsCreated()) {
        // Shown before its initial update: nothing of the scene exists yet.
        FillWith(&dc, box, GetSysColor(COLOR_WINDOW));
        return;
    }

    // The surface has the screen's resolution, which fitting or another
    // screen may change.
    if (m_pMemBitmap->DeviceScale() != dc.DeviceScale()) {
        m_pMemBitmap->DeleteObject();
        m_pMemBitmap->CreateCompatibleBitmap(&dc, kSurfaceWidth, kSurfaceHeight);
    }
    const CSelection surface(m_pMemDC, m_pMemBitmap);
    m_pMemDC->SelectClipRgn(nullptr);
    m_pMemDC->IntersectClipRect(box);
    // The two bands, drawn first by OnDraw, cover the window colour from
    // the top-left corner to their far edge.
    DrawOutside(m_pMemDC, BandsExtent(), [&] { FillWith(m_pMemDC, box, GetSysColor(COLOR_WINDOW)); });
    // The window colour follows the desktop's; what the scene draws in it
    // (the travelling cards, the Solution panel under its black formula)
    // stays white, as the scene's own paper.
    CBrush paper(kWhite);
    const CSelection brush(m_pMemDC, &paper);

    OnDraw(m_pMemDC);

    const CRect inside = box & CRect(0, 0, kSurfaceWidth, kSurfaceHeight);
    if (!inside.IsRectEmpty())
        dc.BitBlt(inside.left, inside.top, inside.Width(), inside.Height(), m_pMemDC, inside.left, inside.top,
                  SRCCOPY);
    if (inside != box) PaintBeyondSurface(&dc, box);
    CRect client;
    GetClientRect(&client);
    if ((box & client) == client) m_rectExtentShown = BandsExtent();
}
