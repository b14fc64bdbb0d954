// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing surface: pens, brushes, fonts, bitmaps, palettes and a device
// context that draws on an image, pixel-exact and without antialiasing for
// figures. Coordinates are pixels, y downwards.
#pragma once

#include "platform/geometry.h"
#include "platform/wintypes.h"

#include <memory>

class QImage;
class CDC;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Handles: opaque objects owned by whoever created them until DeleteObject.
struct GdiBitmapObject;  // a device bitmap or a DIB section
struct GdiPaletteObject;  // a logical palette
struct GdiFontObject;  // a realised font: Qt font and metrics, shared and cached
using HBITMAP = GdiBitmapObject*;
using HPALETTE = GdiPaletteObject*;
using HDC = CDC*;

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() = default;
    virtual BOOL DeleteObject() { return TRUE; }
};

// A pen, brush or font: a description that a surface reads when it is
// selected, holding nothing to free; deleting it only marks it deleted.
class CDescribedObject : public CGdiObject {
public:
    BOOL DeleteObject() override {
        const BOOL was = m_bCreated;
        m_bCreated = false;
        return was;
    }
    bool IsCreated() const { return m_bCreated; }

protected:
    bool m_bCreated = false;
};

class CPen : public CDescribedObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    bool IsNull() const { return m_nStyle == PS_NULL; }
    int Style() const { return m_nStyle; }
    int Width() const { return m_nWidth; }
    COLORREF Color() const { return m_color; }

private:
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_color = RGB(0, 0, 0);
};

class CBrush : public CDescribedObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateNullBrush();  // stock hollow brush
    bool IsNull() const { return m_bNull; }
    COLORREF Color() const { return m_color; }

private:
    bool m_bNull = false;
    COLORREF m_color = RGB(255, 255, 255);
};

// Maps the Windows faces the program asks for ("arial", "Arial", "Times New
// Roman", "MS Sans Serif") to their metric-compatible Liberation faces, once,
// so that text extents never depend on what else is installed. Every font
// creation calls it.
void RegisterFontSubstitutions();

// Character (em) height in pixels of a font created with height 0, or with
// a point size too small to give a height: the em height of a 12-point font
// at 96 dots per inch.
inline constexpr int kDefaultFontEmHeight = 16;

// Vertical dots per inch of the screen (96 without one).
int ScreenDpiY();

struct FontSpec {
    int height = 0;  // < 0: character (em) height in pixels; > 0: cell height; 0: default
    int width = 0;  // average character width in pixels, 0 for the face's own
    int escapement = 0;  // tenths of a degree
    int orientation = 0;  // tenths of a degree
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    CString face;
};

class CFont : public CDescribedObject {
public:
    CFont() = default;
    ~CFont() override;
    // Size in tenths of a point; character height in pixels =
    // vertical dots per inch of the screen (or of pDC) * size / 720,
    // truncated; a height of 0 or below gives kDefaultFontEmHeight.
    BOOL CreatePointFont(int nPointSize, const char* face, CDC* pDC = nullptr);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, const char* face);
    const FontSpec& Spec() const { return m_spec; }

private:
    FontSpec m_spec;
};

// A device-dependent bitmap: 32-bit pixels the size it was made with.
class CBitmap : public CGdiObject {
public:
    CBitmap() = default;
    ~CBitmap() override;
    BOOL CreateCompatibleBitmap(CDC* pDC, int width, int height);
    BOOL DeleteObject() override;
    HBITMAP GetSafeHandle() const { return m_hObject; }
    bool IsCreated() const { return m_hObject != nullptr; }
    CSize GetSize() const;
    // Image pixels per bitmap pixel: the model's scale when it was made.
    double DeviceScale() const;
    // Takes ownership of a device bitmap (e.g. from CreateDIBitmap), or gives
    // it back without deleting it.
    BOOL Attach(HBITMAP h);
    HBITMAP Detach();
    // The pixels of the bitmap (null when not created).
    QImage* Image() const;

private:
    HBITMAP m_hObject = nullptr;
};

// Free functions of the graphics layer.
COLORREF GetSysColor(int index);
// The stock pens and brushes (static objects, never deleted); null for
// another index.
CGdiObject* GetStockObject(int index);

// Palettes have no visible effect here (no palette display). Deleting a
// palette still selected somewhere puts the default palette back there.
HPALETTE CreatePalette(const LOGPALETTE* pLogPal);
HPALETTE CreateHalftonePalette(HDC hdc);
HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBackground);  // returns the previous one
UINT RealizePalette(HDC hdc);
int GetPaletteEntryCount(HPALETTE hPal);

// The largest picture that is drawn, decoded or made into a bitmap: each
// side at most kMaxDibSide pixels, at most kMaxDibPixels in all. Larger
// ones are refused here and by the picture class alike.
inline constexpr long long kMaxDibSide = 1 << 16;
inline constexpr long long kMaxDibPixels = 1LL << 26;
// Width and height as a header holds them (a negative height is top-down).
inline bool IsDibSizeSupported(long long width, long long height) {
    if (height < 0) height = -height;
    return width > 0 && height > 0 && width <= kMaxDibSide && height <= kMaxDibSide &&
           width * height <= kMaxDibPixels;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, void* hSection,
                         DWORD offset);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD init, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT usage);
// Rows of a bitmap in the format of lpbmi (1, 4, 8, 16, 24 or 32 bits;
// BI_RGB, or BI_RLE4/BI_RLE8 for 4 and 8 bits), pixels mapped to the exact,
// else the nearest, colour of its colour table. With lpvBits null it fills
// biSizeImage (the row-rule size, or the size of the run-length encoded
// rows) and returns non-zero; a compressed result must fit biSizeImage.
// Returns the number of lines, 0 on failure.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi, UINT usage);
// Nearest-pixel scaling whatever the stretch mode: destination pixel d takes
// source pixel floor(d * srcWidth / destWidth). Only pixels inside the clip
// box are touched. The header is trusted (the caller validated it), so
// compressed rows are read up to biSizeImage. Run-length rows are decoded
// as they are drawn, only those that are drawn, so that a draw costs what
// it paints plus one pass over the coded rows, whatever the declared size.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT usage,
                  DWORD rop);
BOOL DeleteObject(HBITMAP h);
BOOL DeleteObject(HPALETTE h);

// Decodes a packed DIB (header, colours, rows; rows may be BI_RLE4/BI_RLE8)
// into a 32-bit image, top row first. bitsSize bounds what may be read.
// Returns false for what it cannot decode.
bool DecodeDib(const BITMAPINFO* pbmi, const void* bits, std::size_t bitsSize, QImage* out);
// Where the rows of a packed DIB of size bytes start: after its header,
// the bit-field masks a 40-byte header with BI_BITFIELDS has, and its
// colour table. 0 when the header or that much does not fit.
std::size_t PackedDibBitsOffset(const void* packed, std::size_t size);
// DecodeDib of a whole packed DIB.
bool DecodePackedDib(const void* packed, std::size_t size, QImage* out);

// A device context. A memory context draws into the bitmap selected into it;
// a context made by the window layer draws into the window's frame.
class CDC {
public:
    CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    bool IsCreated() const { return m_bCreated; }

    // Selection returns what was selected before (stock objects included).
    CBitmap* SelectObject(CBitmap* pBitmap);
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CGdiObject* SelectStockObject(int index);  // NULL_PEN, BLACK_PEN, WHITE_PEN, *_BRUSH

    int SetMapMode(int mode);
    int GetMapMode() const { return m_nMapMode; }
    void LPtoDP(CRect* r) const;  // MM_TEXT only: identity
    int GetDeviceCaps(int index) const;

    // The clip rectangle within the target's bounds (the bounds without clipping).
    int GetClipBox(CRect* r) const;
    int SelectClipRgn(std::nullptr_t);
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const CRect& r) { return IntersectClipRect(r.left, r.top, r.right, r.bottom); }

    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    BOOL Polygon(const CPoint* pts, int count);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
    BOOL BitBlt(int x, int y, int w, int h, CDC* pSrc, int xSrc, int ySrc, DWORD rop);

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_nBkMode; }

    BOOL TextOut(int x, int y, const CString& text);
    BOOL TextOut(int x, int y, const char* text, int count);
    // Returns the height of the text; with DT_VCENTER or DT_BOTTOM, the offset
    // from r->top to the bottom of the drawn text.
    int DrawText(const CString& text, CRect* r, UINT format);
    CSize GetTextExtent(const CString& text) const;
    CSize GetTextExtent(const char* text, int count) const;

    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_nStretchMode; }

    COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside the clip box

    // Platform internals, also used by tests: the image drawn on, if any,
    // and the vertical resolution fonts are sized for.
    void AttachTarget(QImage* image);
    // Device pixels per pixel of the target. Coordinates, clip boxes, text
    // extents and pixels read stay in the pixels of scale 1; figures, text
    // and pictures are drawn at the target's own resolution. A memory
    // context takes the scale of the bitmap selected into it.
    void SetDeviceScale(double scale) { m_dScale = scale > 0 ? scale : 1; }
    double DeviceScale() const { return m_dScale; }
    // The device edge of edge v, and the device pixels of r.
    int ToDevice(int v) const { return m_dScale == 1 ? v : DeviceEdge(m_dScale, v); }
    CRect ToDevice(const CRect& r) const;
    static int DeviceEdge(double scale, int v);
    QImage* Target() const;
    void SetDpiY(int dpi) { m_nDpiY = dpi; }
    int DpiY() const { return m_nDpiY; }
    void SetScreenSize(CSize s) { m_screen = s; }
    CPen* CurrentPen() const { return m_pPen; }
    CBrush* CurrentBrush() const { return m_pBrush; }
    CFont* CurrentFont() const { return m_pFont; }
    const GdiFontObject* CurrentFontObject() const { return m_font.get(); }
    HPALETTE CurrentPalette() const { return m_hPalette; }
    void SetCurrentPalette(HPALETTE h);
    // Where figures may draw: the clip box within the target, empty without
    // one; and the same in the target's own pixels.
    CRect DrawBounds() const;
    CRect DeviceBounds() const;
    // Called when a bitmap or palette selected here is deleted.
    void ForgetBitmap(GdiBitmapObject* h);
    void ForgetPalette(GdiPaletteObject* h);

protected:
    void FillSolid(const CRect& r, COLORREF c);
    // Fills device pixels d (clipped).
    void FillDevice(const CRect& d, COLORREF c);
    // A rectangle's edge strip r, at least one device pixel across: below
    // scale 1 a one-pixel line would otherwise round to nothing. A strip
    // that does keeps the device pixel inside its rectangle's outer edge,
    // the leading one (left, top) or the trailing one.
    void FillEdge(CRect r, COLORREF c, bool leading);
    void PlotPen(int x, int y);
    void DrawPenLine(int x0, int y0, int x1, int y1);
    void OutputText(int x, int y, const char* text, int count, const CRect* pClip);

    bool m_bCreated = false;
    QImage* m_pTarget = nullptr;  // what is drawn on
    CBitmap* m_pBitmap = nullptr;  // selected bitmap of a memory context
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
    HPALETTE m_hPalette = nullptr;
    // What is drawn with: copies taken at selection, so an object deleted
    // while selected never leaves the context reading freed memory.
    int m_nPenStyle = PS_SOLID;
    int m_nPenWidth = 1;
    COLORREF m_penColor = RGB(0, 0, 0);
    bool m_bBrushNull = false;
    COLORREF m_brushColor = RGB(255, 255, 255);
    std::shared_ptr<const GdiFontObject> m_font;
    bool m_bClip = false;
    CRect m_clip;
    CPoint m_pos;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    int m_nMapMode = MM_TEXT;
    int m_nStretchMode = BLACKONWHITE;
    int m_nDpiY = 96;
    CSize m_screen{1280, 1024};
    double m_dScale = 1;

private:
    void FillPolygonScaled(const CPoint* pts, int count);
    void DrawLineScaled(CPoint a, CPoint b);
};

// Selects a pen, brush, font or bitmap into a surface for a scope and
// selects back what was there before when the scope ends. Declare it after
// the object it selects, so that the object outlives its selection.
template <class Object>
class CSelection {
public:
    CSelection(CDC* pDC, Object* pObject) : m_pDC(pDC), m_pPrevious(pDC->SelectObject(pObject)) {}
    // A stock pen or brush of that kind: CSelection<CPen>(pDC, NULL_PEN).
    CSelection(CDC* pDC, int stockIndex)
        : m_pDC(pDC), m_pPrevious(static_cast<Object*>(pDC->SelectStockObject(stockIndex))) {}
    ~CSelection() { m_pDC->SelectObject(m_pPrevious); }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

private:
    CDC* m_pDC;
    Object* m_pPrevious;
};
