// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FormulaDisplay.h"

#include "image/Dib.h"
#include "machine/NuvraMachine.h"

namespace {

// The coefficient a is left out when it is exactly the text "1".
CString APart(const CString& a) { return a == "1" ? CString() : a; }

// The b term with its sign as an operator: "+ 3", "- 3"; nothing when b is
// exactly "0". lead goes in front of the sign (a blank for the fraction).
CString BPart(const CString& b, const char* lead) {
    if (b == "0") return CString();
    if (!b.empty() && b[0] == '-') return CString(lead) + "- " + b.substr(1);
    return CString(lead) + "+ " + b;
}

void DrawGlyph(CDC* pDC, CDib* dib, int left, int top, int right, int bottom) {
    if (dib) dib->Draw(pDC, CPoint(left, top), CSize(right - left, bottom - top));
}

}  // namespace

void DrawFormula(CDC* pDC, int x, int y, int kind, const CString& a, const CString& b,
                 const FormulaGlyphs& glyphs) {
    if (kind < FT_CONSTANT || kind > FT_INVERSE) return;

    CFont font;
    font.CreateFont(25, 10, 2, 2, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Times New Roman");
    const CSelection selectedFont(pDC, &font);

    const CString prefix = "f(x) = ";
    switch (kind) {
    case FT_CONSTANT: pDC->TextOut(x + 10, y + 5, prefix + a); break;
    case FT_LINEAR: pDC->TextOut(x + 10, y + 5, prefix + APart(a) + "x"); break;
    case FT_AFFINE: pDC->TextOut(x + 10, y + 5, prefix + APart(a) + "x " + BPart(b, "")); break;
    case FT_SQUARE:
    case FT_CUBE:
    case FT_ROOT: {
        // The blanks leave a gap that the picture of x², x³ or √x covers.
        const CString head = prefix + APart(a);
        pDC->TextOut(x + 10, y + 5, head + "     " + BPart(b, ""));
        const int w = pDC->GetTextExtent(head).cx;
        if (kind == FT_SQUARE)
            DrawGlyph(pDC, glyphs.xSquare, x + w + 10, y + 7, x + w + 36, y + 32);
        else if (kind == FT_CUBE)
            DrawGlyph(pDC, glyphs.xCube, x + w + 10, y + 8, x + w + 37, y + 33);
        else
            DrawGlyph(pDC, glyphs.rootX, x + w + 10, y + 1, x + w + 43, y + 35);
        break;
    }
    case FT_INVERSE: {
        // a over x: the numerator sits above the picture of x under a bar,
        // and its own bar is as long as it is wide.
        const int w1 = pDC->GetTextExtent(prefix).cx;
        const int w2 = pDC->GetTextExtent(a).cx;
        int off = (w2 - 24) / 2;
        if (off < 0) off = 0;
        pDC->TextOut(x + 10, y + 10, prefix);
        pDC->TextOut(x + w1 + 16, y + 1, a);
        pDC->TextOut(x + w1 + w2 + 25, y + 10, BPart(b, " "));
        const int top = y + 25;
        DrawGlyph(pDC, glyphs.overX, x + w1 + off + 5, top, x + w1 + off + 43, y + 45);
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        const CSelection selectedPen(pDC, &pen);
        pDC->MoveTo(x + w1 + 10, top + 3);
        pDC->LineTo(x + w1 + w2 + 10, top + 3);
        break;
    }
    }
}

const char* FunctionKindName(int kind) {
    constexpr const char* kNames[] = {"a", "ax", "ax + b", "ax² + b", "ax³ + b", "a√x + b", "a/x + b"};
    return kind >= 0 && kind < 7 ? kNames[kind] : "";
}

CString FormulaText(int kind, const CString& a, const CString& b) {
    const CString prefix = "f(x) = ";
    // The pictures read as the characters they show.
    CString text;
    switch (kind) {
    case FT_CONSTANT: text = prefix + a; break;
    case FT_LINEAR: text = prefix + APart(a) + "x"; break;
    case FT_AFFINE: text = prefix + APart(a) + "x " + BPart(b, ""); break;
    case FT_SQUARE: text = prefix + APart(a) + "x² " + BPart(b, ""); break;
    case FT_CUBE: text = prefix + APart(a) + "x³ " + BPart(b, ""); break;
    case FT_ROOT: text = prefix + APart(a) + "√x " + BPart(b, ""); break;
    case FT_INVERSE: text = prefix + a + "/x" + BPart(b, " "); break;
    default: break;
    }
    // Without a b part, or with an empty b, the line ends in a blank.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
