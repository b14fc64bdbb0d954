// SPDX-License-Identifier: GPL-3.0-or-later
// Window services: a window whose message handlers are virtual functions,
// no-erase invalidation merged into one later paint, window timers, pointer
// capture, cursors, the caret and virtual-key codes.
#pragma once

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/wintypes.h"

#include <memory>

class QWidget;
class QKeyEvent;

struct CursorObject;  // a cursor picture with its hot spot
using HCURSOR = CursorObject*;

inline constexpr int IDC_ARROW = 32512;

// Pointer message flags.
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

class CWnd {
public:
    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    // The Qt widget that stands for this window (created with the object,
    // parented by whoever embeds it).
    QWidget* GetWidget() const;

    // Message handlers; the defaults do what the default processing does.
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnTimer(UINT_PTR nIDEvent);
    virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    virtual void OnPaint();
    virtual void OnDestroy();
    // Each time the window is shown.
    virtual void OnShowWindow();
    // Last call of a window whose widget is gone; a window that owns itself
    // deletes itself here.
    virtual void PostNcDestroy();
    void Default();  // default processing of the message being handled

    // Destroys the widget now: OnDestroy, then PostNcDestroy. A widget
    // deleted by its Qt parent goes the same way.
    BOOL DestroyWindow();

    // Repaint. Invalidation never erases here; marked areas are merged into
    // one later paint.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const CRect* pRect, BOOL bErase = TRUE);
    void UpdateWindow();
    void GetClientRect(CRect* r) const;

    // Timers (Qt::PreciseTimer). Setting an id again replaces its period.
    // A period of 0 or less runs at USER_TIMER_MINIMUM (10 ms).
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    bool HasTimer(UINT_PTR nIDEvent) const;
    int TimerPeriod(UINT_PTR nIDEvent) const;  // -1 when not running

    // Gives the window the keyboard focus (it also takes it on a click).
    void SetFocus();

    // Pointer capture.
    CWnd* SetCapture();
    bool HasCapture() const;

    // Cursor shown over this window.
    HCURSOR SetCursor(HCURSOR hCursor);
    HCURSOR GetCursor() const;

    // The caret: one per thread, hidden until shown, blinking by itself,
    // drawn over the window without running its paint.
    void CreateSolidCaret(int nWidth, int nHeight);
    void SetCaretPos(CPoint point);
    void ShowCaret();
    void HideCaret();
    void DestroyCaret();
    bool IsCaretCreated() const;
    bool IsCaretShown() const;
    CRect CaretRect() const;

    // The frame the window shows: paints draw into it, the screen shows it.
    QImage* FrontBuffer() const;
    // Frame pixels per scene pixel: the screen's own resolution (device
    // pixel ratio, times the fitting scale) where the frame is drawn at it.
    double DeviceScale() const;
    // Screen size in pixels of the screen the window is on, and its
    // vertical resolution in dots per inch.
    CSize ScreenSize() const;
    int DpiY() const;
    // Inside OnPaint: the box being repainted. Elsewhere: the bounding box
    // of what is marked for the next paint.
    CRect PaintBox() const;

    // Fitting: the window draws a scene of the given size from (0, 0), and
    // the screen shows it uniformly scaled to the largest size that fits the
    // client area, centred, with SurroundColor around it. Frames, repaint
    // boxes, the caret, GetClientRect and pointer positions all stay in
    // scene coordinates. Null turns it off: one scene pixel per client pixel.
    void FitToClient(const CSize* pScene);
    bool IsFitted() const;
    double FitScale() const;  // 1 when not fitted
    // The client pixels whose top-left corners map into r, and the scene
    // point a client point maps to: a client pixel is in SceneToClient(r)
    // exactly when ClientToScene of it is in r.
    CRect SceneToClient(const CRect& r) const;
    CPoint ClientToScene(CPoint p) const;
    // The colour shown around a fitted scene at scene row y: beside it on
    // that row, and above or below it.
    virtual COLORREF SurroundColor(int y) const;

    struct Impl;

protected:
    std::unique_ptr<Impl> m_pImpl;
};

BOOL ReleaseCapture();
CWnd* GetCapture();
int GetSystemMetrics(int index);

// A surface on the window for measuring and as the model of memory contexts.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;
};

// The surface of one paint: its clip box is the bounding box of every area
// marked since the last paint. Only valid inside OnPaint.
class CPaintDC : public CClientDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
};

// Virtual-key code of a key event, as the Windows platform gives it for the
// active layout: letters by the letter they make, the top row 0x30..0x39
// whatever the layout and the Shift state (from the native scan code where
// there is one), the keypad 0x60..0x6F. 0 when the key has no code.
UINT VirtualKeyFromEvent(const QKeyEvent* event);
