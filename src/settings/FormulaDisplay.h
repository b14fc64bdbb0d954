// SPDX-License-Identifier: GPL-3.0-or-later
// The typeset formula of the hidden function, shared by the Solution panel
// and the parameters dialog's preview.
#pragma once

#include "platform/gdi.h"

class CDib;

struct FormulaGlyphs {
    CDib* overX;  // x under a fraction bar
    CDib* rootX;  // square root of x
    CDib* xSquare;  // x squared
    CDib* xCube;  // x cubed
};

// Draws "f(x) = ..." for the kind with the coefficient texts a and b at the
// base point (x, y). A kind outside 0 to 6 draws nothing.
void DrawFormula(CDC* pDC, int x, int y, int kind, const CString& a, const CString& b,
                 const FormulaGlyphs& glyphs);

// The kind by its formula, "ax² + b"; empty outside 0 to 6.
const char* FunctionKindName(int kind);

// The same formula as plain text, for reading aloud: "f(x) = 2x² + 3",
// "f(x) = 2/x + 3". Empty for a kind outside 0 to 6.
CString FormulaText(int kind, const CString& a, const CString& b);
