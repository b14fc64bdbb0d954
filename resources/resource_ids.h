// SPDX-License-Identifier: GPL-3.0-or-later
// Ids of the program's pictures, cursors and icon: the generator draws them
// under these ids, the build compiles them in by them, the program finds
// them by them. The build reads this file: each id stands on a line of its
// own, `inline constexpr int NAME = NUMBER;`; IDB_ and IDR_ name a bitmap
// (a pair NAME_FIRST, NAME_LAST a run of them), IDC_ a cursor.
#pragma once

// The toolbar button's picture (a 4-bit bitmap) and the program's icon.
inline constexpr int IDR_MAINFRAME = 128;

// The scene: the 24 crank frames and the background.
inline constexpr int IDB_CRANK_FIRST = 130;
inline constexpr int IDB_CRANK_LAST = 153;
inline constexpr int IDB_BACKGROUND = 154;

// The pictures beside the kind buttons of the parameters dialog.
inline constexpr int IDB_KIND_AXB = 164;  // ax + b
inline constexpr int IDB_KIND_AX2B = 165;  // ax² + b
inline constexpr int IDB_KIND_AX3B = 166;  // ax³ + b
inline constexpr int IDB_KIND_A_OVER_XB = 167;  // a/x + b
inline constexpr int IDB_KIND_AX = 168;  // ax
inline constexpr int IDB_KIND_A_ROOT_XB = 169;  // a√x + b
inline constexpr int IDB_KIND_A = 170;  // a
// The same in the order of the function types 0 to 6.
inline constexpr int kKindPictureIds[] = {IDB_KIND_A,    IDB_KIND_AX,        IDB_KIND_AXB,      IDB_KIND_AX2B,
                                          IDB_KIND_AX3B, IDB_KIND_A_ROOT_XB, IDB_KIND_A_OVER_XB};

// The glyphs drawn beside a formula's text.
inline constexpr int IDB_XSQUARE = 176;
inline constexpr int IDB_XCUBE = 177;
inline constexpr int IDB_OVERX = 178;
inline constexpr int IDB_ROOTX = 179;
inline constexpr int kGlyphIds[] = {IDB_XSQUARE, IDB_XCUBE, IDB_OVERX, IDB_ROOTX};

// The scene's cursors.
inline constexpr int IDC_POINT_HAND = 183;
inline constexpr int IDC_GRAB_HAND = 187;
