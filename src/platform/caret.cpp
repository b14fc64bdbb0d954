// SPDX-License-Identifier: GPL-3.0-or-later
// The caret of the window services: one per thread, blinking by itself.
#include "platform/wnd.h"
#include "platform/wndinternal.h"

#include <QWidget>

using nuvra_wnd::Caret;
using nuvra_wnd::CaretState;
using nuvra_wnd::DestroyCaretNow;
using nuvra_wnd::RequestCaretPaint;

namespace {

// Keeps one shared caret state, which windows create, move, show and hide, and asks for a repaint
// of its rectangle whenever its look changes. A hide counter decides whether it shows, and a timer
// flips it on and off. Showing, hiding and measuring act only for the window that owns the caret.
constexpr int kCaretBlinkMs = 530;

void StartBlinking(CaretState& c) {
    c.on = true;
    // Starting a running QTimer restarts its interval, so the caret stays lit for a full 530 ms
    // after each move.
    if (c.blink) c.blink->start();
    RequestCaretPaint(c.impl, c.Rect());
}

}  // namespace

CaretState& nuvra_wnd::Caret() {
    static CaretState caret;
    return caret;
}

void nuvra_wnd::DestroyCaretNow() {
    CaretState& c = Caret();
    // The old rectangle must be requested before the state is reset, because the reset forgets the
    // owner and the position.
    if (c.Visible()) RequestCaretPaint(c.impl, c.Rect());
    delete c.blink.data();
    c = CaretState();
}

void CWnd::CreateSolidCaret(int nWidth, int nHeight) {
    DestroyCaretNow();  // one caret per thread
    QWidget* w = GetWidget();
    if (!w) return;
    CaretState& c = Caret();
    c.impl = m_pImpl.get();
    c.size = QSize(nWidth > 0 ? nWidth : GetSystemMetrics(SM_CXBORDER),
                   nHeight > 0 ? nHeight : GetSystemMetrics(SM_CYBORDER));
    c.hideCount = 1;  // hidden until shown
    // The widget is the timer's parent, so the timer is deleted along with it.
    c.blink = new QTimer(w);
    c.blink->setInterval(kCaretBlinkMs);
    QObject::connect(c.blink.data(), &QTimer::timeout, w, [] {
        CaretState& now = Caret();
        now.on = !now.on;
        RequestCaretPaint(now.impl, now.Rect());
    });
}

void CWnd::SetCaretPos(CPoint point) {
    CaretState& c = Caret();
    if (c.Visible()) RequestCaretPaint(c.impl, c.Rect());
    c.pos = QPoint(point.x, point.y);
    if (c.Visible()) StartBlinking(c);
}

void CWnd::ShowCaret() {
    CaretState& c = Caret();
    if (c.impl != m_pImpl.get() || c.hideCount == 0) return;
    // Hides nest: after creation (1) and one HideCaret (2), the first ShowCaret gives 1 and shows
    // nothing, the second gives 0 and starts the blinking.
    if (--c.hideCount > 0) return;
    StartBlinking(c);
}

void CWnd::HideCaret() {
    CaretState& c = Caret();
    if (c.impl != m_pImpl.get()) return;
    if (c.hideCount++ == 0) {
        if (c.blink) c.blink->stop();
        RequestCaretPaint(m_pImpl.get(), c.Rect());
    }
}

void CWnd::DestroyCaret() { DestroyCaretNow(); }

bool CWnd::IsCaretCreated() const { return Caret().impl == m_pImpl.get(); }

bool CWnd::IsCaretShown() const { return IsCaretCreated() && Caret().hideCount == 0; }

CRect CWnd::CaretRect() const {
    const CaretState& c = Caret();
    if (c.impl != m_pImpl.get()) return {};
    return CRect(CPoint(c.pos.x(), c.pos.y()), CSize(c.size.width(), c.size.height()));
}
