// The drawing surface: pens, brushes, fonts, bitmaps, palettes and a device
// context that draws on an image, pixel-exact and without antialiasing for
// figures. Coordinates are pixels, y downwards.
#pragma once

#include "platform/geometry.h"
#include "platform/wintypes.h"

#include <memory>

class QImage;
class CDC;

// Handles: opaque objects owned by whoever created them until DeleteObject.
struct GdiBitmapObject;   // a device bitmap or a DIB section
struct GdiPaletteObject;  // a logical palette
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

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL DeleteObject() override;
    bool IsCreated() const { return m_bCreated; }
    bool IsNull() const { return m_nStyle == PS_NULL; }
    int Style() const { return m_nStyle; }
    int Width() const { return m_nWidth; }
    COLORREF Color() const { return m_color; }

private:
    bool m_bCreated = false;
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_color = RGB(0, 0, 0);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateNullBrush();  // stock hollow brush
    BOOL DeleteObject() override;
    bool IsCreated() const { return m_bCreated; }
    bool IsNull() const { return m_bNull; }
    COLORREF Color() const { return m_color; }

private:
    bool m_bCreated = false;
    bool m_bNull = false;
    COLORREF m_color = RGB(255, 255, 255);
};

struct FontSpec {
    int height = 0;       // < 0: character (em) height in pixels; > 0: cell height; 0: default
    int width = 0;        // average character width in pixels, 0 for the face's own
    int escapement = 0;   // tenths of a degree
    int orientation = 0;  // tenths of a degree
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    CString face;
};

class CFont : public CGdiObject {
public:
    CFont() = default;
    ~CFont() override;
    // Size in tenths of a point; character height in pixels =
    // vertical dots per inch of the screen * size / 720, truncated;
    // a height of 0 gives the default height.
    BOOL CreatePointFont(int nPointSize, const char* face, CDC* pDC = nullptr);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                    BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                    BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                    BYTE nPitchAndFamily, const char* face);
    BOOL DeleteObject() override;
    bool IsCreated() const { return m_bCreated; }
    const FontSpec& Spec() const { return m_spec; }

private:
    bool m_bCreated = false;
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

private:
    HBITMAP m_hObject = nullptr;
};

// Free functions of the graphics layer.
COLORREF GetSysColor(int index);

HPALETTE CreatePalette(const LOGPALETTE* pLogPal);
HPALETTE CreateHalftonePalette(HDC hdc);
HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBackground);  // returns the previous one
UINT RealizePalette(HDC hdc);
int GetPaletteEntryCount(HPALETTE hPal);

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         void* hSection, DWORD offset);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD init, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT usage);
// With lpvBits null and a compressed biCompression, fills biSizeImage with the
// size of the run-length encoded rows and returns non-zero.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi,
              UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                  UINT usage, DWORD rop);
BOOL DeleteObject(HBITMAP h);
BOOL DeleteObject(HPALETTE h);

// Decodes a packed DIB (header, colours, rows; rows may be BI_RLE4/BI_RLE8)
// into a 32-bit image, top row first. bitsSize bounds what may be read.
// Returns false for what it cannot decode.
bool DecodeDib(const BITMAPINFO* pbmi, const void* bits, std::size_t bitsSize, QImage* out);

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
    int DrawText(const CString& text, CRect* r, UINT format);
    CSize GetTextExtent(const CString& text) const;
    CSize GetTextExtent(const char* text, int count) const;

    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_nStretchMode; }

    COLORREF GetPixel(int x, int y) const;

    // Platform internals, also used by tests: the image drawn on, if any,
    // and the vertical resolution fonts are sized for.
    void AttachTarget(QImage* image);
    QImage* Target() const;
    void SetDpiY(int dpi) { m_nDpiY = dpi; }
    int DpiY() const { return m_nDpiY; }
    void SetScreenSize(CSize s) { m_screen = s; }
    CPen* CurrentPen() const { return m_pPen; }
    CBrush* CurrentBrush() const { return m_pBrush; }
    CFont* CurrentFont() const { return m_pFont; }
    HPALETTE CurrentPalette() const { return m_hPalette; }
    void SetCurrentPalette(HPALETTE h) { m_hPalette = h; }

protected:
    bool m_bCreated = false;
    QImage* m_pTarget = nullptr;     // what is drawn on
    CBitmap* m_pBitmap = nullptr;    // selected bitmap of a memory context
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
    HPALETTE m_hPalette = nullptr;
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
};
