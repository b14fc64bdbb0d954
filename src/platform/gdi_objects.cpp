// SPDX-License-Identifier: GPL-3.0-or-later
// Pens, brushes, bitmaps, palettes, stock objects and system colours.
#include "platform/gdi_internal.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

namespace {

// Bitmaps beyond this many pixels are refused rather than attempted.
constexpr long long kMaxBitmapPixels = 1LL << 26;

}  // namespace

// Any style but PS_NULL becomes a solid pen, so a dashed style draws as an unbroken line. The
// width is held to 1..4096, so a width of 0 gives 1. The colour keeps its low 24 bits only.
BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_nStyle = style == PS_NULL ? PS_NULL : PS_SOLID;
    m_nWidth = std::clamp(width, 1, 1 << 12);
    m_color = color & 0x00FFFFFF;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    // Cleared in case this brush was a null brush before.
    m_bNull = false;
    m_color = color & 0x00FFFFFF;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateNullBrush() {
    m_bNull = true;
    m_bCreated = true;
    return TRUE;
}

// The objects are statics built on the first call and shared by every caller, so the pointer stays
// the caller's to use but not to delete. An unlisted index gives null.
CGdiObject* GetStockObject(int index) {
    static CPen blackPen(PS_SOLID, 1, RGB(0, 0, 0));
    static CPen whitePen(PS_SOLID, 1, RGB(255, 255, 255));
    static CPen nullPen(PS_NULL, 1, RGB(0, 0, 0));
    static CBrush whiteBrush(RGB(255, 255, 255));
    static CBrush blackBrush(RGB(0, 0, 0));
    static CBrush nullBrush;
    if (!nullBrush.IsCreated()) nullBrush.CreateNullBrush();
    switch (index) {
    case WHITE_BRUSH: return &whiteBrush;
    case BLACK_BRUSH: return &blackBrush;
    case NULL_BRUSH: return &nullBrush;
    case WHITE_PEN: return &whitePen;
    case BLACK_PEN: return &blackPen;
    case NULL_PEN: return &nullPen;
    default: return nullptr;
    }
}

// Only the window colour follows the desktop; the rest are fixed values, and an unlisted index
// gives black.
COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: {
        // The desktop's colours: Qt's name for this one is the base colour
        // (white unless a dark or high-contrast theme says otherwise).
        if (!qGuiApp) return RGB(255, 255, 255);
        // The Active group is named so that the colour does not depend on which window has the
        // focus.
        const QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
        return RGB(c.red(), c.green(), c.blue());
    }
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case 1: return RGB(0, 0, 0);  // desktop
    case 13: return RGB(0, 120, 215);  // highlight
    case 14: return RGB(255, 255, 255);  // highlighted text
    case 16: return RGB(160, 160, 160);  // button shadow
    case 17: return RGB(109, 109, 109);  // grey text
    case 18: return RGB(0, 0, 0);  // button text
    case 20: return RGB(255, 255, 255);  // button highlight
    default: return RGB(0, 0, 0);
    }
}

// --- Bitmaps ---------------------------------------------------------------

GdiBitmapObject* StockBitmap() {
    // Built once and never freed: the stock flag makes DeleteObject report success and leave it
    // alone.
    static GdiBitmapObject* stock = [] {
        auto* b = new GdiBitmapObject;
        b->stock = true;
        b->image = QImage(1, 1, QImage::Format_RGB32);
        b->image.fill(0xFF000000u);
        return b;
    }();
    return stock;
}

CBitmap::~CBitmap() { DeleteObject(); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int width, int height) {
    // The old bitmap goes first, so a failure further down leaves this object empty rather than
    // holding its former bitmap.
    DeleteObject();
    if (width <= 0 || height <= 0) return FALSE;
    // At the model's resolution: a surface for a sharp screen is sharp too.
    const double scale = pDC ? pDC->DeviceScale() : 1.0;
    // Kept before width and height are turned into image pixels below, since GetSize answers in
    // bitmap pixels.
    const QSize logical(width, height);
    width = CDC::DeviceEdge(scale, width);
    height = CDC::DeviceEdge(scale, height);
    // Checked again after scaling, and multiplied as long long so that the product cannot overflow
    // an int. The limit is 67108864 pixels: 8192 x 8192 just passes, at 256 MiB.
    if (width <= 0 || height <= 0 || (long long)width * height > kMaxBitmapPixels) return FALSE;
    // Black from zeroed memory: the pages of a large surface are not touched
    // until drawn on, so rows the window never shows cost no memory.
    const qsizetype rowBytes = qsizetype(width) * 4;
    void* pixels = std::calloc(std::size_t(height), std::size_t(rowBytes));
    if (!pixels) return FALSE;
    auto* b = new GdiBitmapObject;
    // The image draws straight on this buffer and calls std::free on it when its last copy goes.
    b->image =
        QImage(static_cast<uchar*>(pixels), width, height, rowBytes, QImage::Format_RGB32, std::free, pixels);
    // A null image has not taken the buffer over, so it is freed by hand here.
    if (b->image.isNull()) {
        delete b;
        std::free(pixels);
        return FALSE;
    }
    b->scale = scale;
    b->size = logical;
    m_hObject = b;
    return TRUE;
}

BOOL CBitmap::DeleteObject() {
    // An empty object returns FALSE, so the destructor may call this after an explicit delete or a
    // Detach.
    if (!m_hObject) return FALSE;
    ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return TRUE;
}

// A bitmap whose size was never set, such as the stock one, has an invalid QSize and answers with
// its image's size, 1 x 1. A section reads the header at the start of info, where a negative
// height marks rows stored top first: -200 is reported as 200.
CSize CBitmap::GetSize() const {
    if (!m_hObject) return {};
    if (m_hObject->kind == GdiBitmapObject::Device) {
        const QSize s = m_hObject->size.isValid() ? m_hObject->size : m_hObject->image.size();
        return {s.width(), s.height()};
    }
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_hObject->info.data());
    return {h->biWidth, h->biHeight < 0 ? -h->biHeight : h->biHeight};
}

double CBitmap::DeviceScale() const { return m_hObject ? m_hObject->scale : 1.0; }

BOOL CBitmap::Attach(HBITMAP h) {
    // A held bitmap is not replaced, as its handle would be lost. Once attached, the handle is
    // deleted with this object.
    if (!h || m_hObject) return FALSE;
    m_hObject = h;
    return TRUE;
}

// Ownership passes to the caller; the destructor then finds nothing to delete.
HBITMAP CBitmap::Detach() {
    HBITMAP h = m_hObject;
    m_hObject = nullptr;
    return h;
}

QImage* CBitmap::Image() const {
    if (!m_hObject || m_hObject->kind != GdiBitmapObject::Device) return nullptr;
    return &m_hObject->image;
}

BOOL DeleteObject(HBITMAP h) {
    if (!h) return FALSE;
    if (h->stock) return TRUE;
    // The context must drop its pointer before the bitmap is freed.
    if (h->selectedIn) h->selectedIn->ForgetBitmap(h);
    delete h;
    return TRUE;
}

// --- Palettes --------------------------------------------------------------

namespace {

// The order matters: CreateHalftonePalette puts the first ten at the start of its palette and the
// last ten at the end.
constexpr PALETTEENTRY kSystemColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

}  // namespace

GdiPaletteObject* DefaultPalette() {
    static GdiPaletteObject* pal = [] {
        auto* p = new GdiPaletteObject;
        p->stock = true;
        p->entries.assign(std::begin(kSystemColors), std::end(kSystemColors));
        return p;
    }();
    return pal;
}

HPALETTE CreatePalette(const LOGPALETTE* pLogPal) {
    if (!pLogPal || pLogPal->palNumEntries == 0) return nullptr;
    auto* p = new GdiPaletteObject;
    // The entries are copied, so the caller may free its LOGPALETTE afterwards.
    p->entries.assign(pLogPal->palPalEntry, pLogPal->palPalEntry + pLogPal->palNumEntries);
    return p;
}

// Fills exactly 256 entries: 10 system colours, a 6 x 6 x 6 colour cube, 20 greys and the other 10
// system colours.
HPALETTE CreateHalftonePalette(HDC) {
    auto* p = new GdiPaletteObject;
    p->entries.reserve(256);
    for (int i = 0; i < 10; ++i) p->entries.push_back(kSystemColors[i]);
    static constexpr BYTE kLevels[6] = {0, 51, 102, 153, 204, 255};
    // Red runs fastest, so a cube colour sits at 10 + r + 6g + 36b: r = 5, g = 0, b = 1 is entry
    // 51, colour (255, 0, 51).
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) p->entries.push_back({kLevels[r], kLevels[g], kLevels[b], 0});
    for (int i = 1; i <= 20; ++i) {
        // Runs from 12 (i = 1) to 242 (i = 20), leaving out black and white, which the cube
        // already has.
        const BYTE v = BYTE(i * 255 / 21);
        p->entries.push_back({v, v, v, 0});
    }
    for (int i = 10; i < 20; ++i) p->entries.push_back(kSystemColors[i]);
    return p;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    if (!hdc || !hPal) return nullptr;
    // Read before the switch, so that the caller can select the earlier palette again.
    HPALETTE previous = hdc->CurrentPalette();
    hdc->SetCurrentPalette(hPal);
    return previous;
}

UINT RealizePalette(HDC hdc) {
    if (!hdc || !hdc->CurrentPalette()) return 0;
    return UINT(hdc->CurrentPalette()->entries.size());
}

int GetPaletteEntryCount(HPALETTE hPal) { return hPal ? int(hPal->entries.size()) : 0; }

BOOL DeleteObject(HPALETTE h) {
    if (!h) return FALSE;
    if (h->stock) return TRUE;
    // A copy is walked, so the loop holds even if a context takes itself off the palette's list
    // while forgetting it.
    const auto users = h->users;
    for (CDC* dc : users) dc->ForgetPalette(h);
    delete h;
    return TRUE;
}
