// SPDX-License-Identifier: GPL-3.0-or-later
// Basic types, constants and structures of the drawing and window vocabulary
// that the rest of the program speaks. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using BOOL = int;
// BOOL is a plain int, so test one for non-zero rather than for equality with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using UINT_PTR = std::uintptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

// 8-bit text (UTF-8 for the few accented user texts).
using CString = std::string;

// Each channel keeps only its low 8 bits, so 256 becomes 0 and -1 becomes 255 instead of spilling
// into its neighbour. RGB(255, 128, 0) gives 0x000080FF; the top byte stays zero.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// Red sits in the low byte, the reverse of Qt's QRgb, so a COLORREF has to be taken apart with
// these three before it goes into a QColor: 0x000080FF yields 255, 128, 0.
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// Stock objects
inline constexpr int WHITE_BRUSH = 0;
// Brushes and pens share one numbering without overlap, so an index alone tells which kind is
// meant.
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;

// Pen styles
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;

// DrawText formats
inline constexpr UINT DT_TOP = 0x0000;
// Zero like DT_TOP: neither can be tested with &, they hold when the centre, right or bottom bits
// are absent.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;

// Raster operations
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD PATCOPY = 0x00F00021;

// Background modes
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Stretch modes
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// Mapping mode
inline constexpr int MM_TEXT = 1;

// Device capabilities
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// Clip results
inline constexpr int ERROR_REGION = 0;
// An empty region is non-zero, so a plain truth test separates only failure from the rest.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

// System colours and metrics
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
// GetSystemMetrics answers 1 for both border indexes.
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;

// Hit-test codes
inline constexpr UINT HTNOWHERE = 0;
// OnSetCursor gets this while the pointer is over the widget, and HTNOWHERE with message 0 when it
// leaves.
inline constexpr UINT HTCLIENT = 1;

// Window messages (only those passed to handlers as "message" arguments)
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;

// Message boxes and dialog results
inline constexpr UINT MB_OK = 0x0000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Sound
inline constexpr UINT SND_SYNC = 0x0000;
// sndPlaySound ignores its flags, so neither value changes how a sound starts.
inline constexpr UINT SND_ASYNC = 0x0001;

// DIBs
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD CBM_INIT = 4;

// Font weights and charset
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DEFAULT_PITCH = 0;

// Virtual-key codes
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_RWIN = 0x5C;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_SLEEP = 0x5F;
// The keypad digits are reached by adding 0 to 9, ending at 0x69, just below VK_MULTIPLY.
inline constexpr UINT VK_NUMPAD0 = 0x60;
// KeypadFromKeysym adds keysym offsets to this, so the operator values must keep their order:
// 0xFFAD - 0xFFAA = 3 gives 0x6D, VK_SUBTRACT.
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
// MainCode counts up from here, so F24 becomes 0x70 + 23 = 0x87.
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_OEM_COMMA = 0xBC;
inline constexpr UINT VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE;

#pragma pack(push, 1)
// Packed to match the file layout: with natural alignment bfSize would move from offset 2 to 4 and
// the struct would grow to 16 bytes.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the rows are stored bottom-up, negative top-down.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table of the bit depth, 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Blue comes first here, unlike COLORREF and PALETTEENTRY, so entries must be converted field by
// field, not copied as raw bytes.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The one-element array marks where a longer colour table begins: 256 colours take 40 + 256 * 4 =
// 1064 bytes, while sizeof counts just one entry.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// Also sized by its entry count: palNumEntries of 256 needs 4 + 256 * 4 = 1028 bytes.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
