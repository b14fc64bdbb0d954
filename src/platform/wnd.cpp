#include "platform/wnd.h"

#include "platform/wndinternal.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <map>

namespace {

constexpr int kTimerMinimumMs = 10;  // what a period of 0 or less becomes
constexpr int kCaretBlinkMs = 530;

CWnd* g_pCapture = nullptr;

UINT MouseFlags(const QMouseEvent* e) {
    UINT f = 0;
    if (e->buttons() & Qt::LeftButton) f |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) f |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) f |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) f |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

CPoint ToPoint(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}

// Keys held with Alt (but not AltGr, which is Ctrl+Alt) and F10 are system
// keys: they drive the menu and never reach a window's key handlers.
bool IsSystemKey(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_F10) return true;
    const auto mods = e->modifiers();
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
}

bool IsOffscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

QScreen* ScreenOf(const QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

int DpiYOf(const QWidget* w) {
    QScreen* s = ScreenOf(w);
    return s ? static_cast<int>(std::lround(s->logicalDotsPerInchY())) : 96;
}

CSize ScreenSizeOf(const QWidget* w) {
    QScreen* s = ScreenOf(w);
    if (!s) return {0, 0};
    const QSize z = s->geometry().size();
    return {z.width(), z.height()};
}

class WndWidget;

// The caret: a child widget over the window that shows the window's own
// frame under it, inverted while "on". Its blinking repaints only itself.
class CaretWidget final : public QWidget {
public:
    CaretWidget(QWidget* parent, CWnd* owner) : QWidget(parent), m_owner(owner) {
        setObjectName(QStringLiteral("nuvra-caret"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        m_blink.setInterval(kCaretBlinkMs);
        QObject::connect(&m_blink, &QTimer::timeout, this, [this] {
            m_on = !m_on;
            update();
        });
    }
    void StartBlinking() {
        m_on = true;
        m_blink.start();
        update();
    }
    void StopBlinking() { m_blink.stop(); }
    bool IsOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QImage* front = m_owner->FrontBuffer();
        QImage under = front ? front->copy(geometry()) : QImage(size(), QImage::Format_RGB32);
        if (!front) under.fill(Qt::white);
        if (m_on) under.invertPixels();
        p.drawImage(0, 0, under);
    }

private:
    CWnd* m_owner;
    QTimer m_blink;
    bool m_on = true;
};

struct CaretState {
    CWnd* owner = nullptr;
    QPointer<CaretWidget> widget;
    QPoint pos;
    QSize size;
    int hideCount = 0;
};

CaretState& Caret() {
    static CaretState caret;
    return caret;
}

void DestroyCaretNow() {
    CaretState& c = Caret();
    if (c.widget) delete c.widget.data();
    c = CaretState();
}

}  // namespace

struct CWnd::Impl {
    CWnd* self = nullptr;
    WndWidget* widget = nullptr;
    QImage front;
    QRegion pending;  // marked by Invalidate since the last paint
    QRect paintBox;
    bool inPaint = false;
    bool destroying = false;
    std::map<UINT_PTR, QTimer*> timers;
    HCURSOR cursor = nullptr;

    void EnsureBuffer();
    void WidgetGone();
    void Paint(const QRegion& region, QPainter* painter);
};

namespace {

class WndWidget final : public QWidget {
public:
    explicit WndWidget(CWnd::Impl* impl) : m_impl(impl) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    ~WndWidget() override {
        if (CWnd::Impl* impl = m_impl) {
            m_impl = nullptr;
            impl->WidgetGone();
        }
    }
    void Detach() { m_impl = nullptr; }

protected:
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

    void keyPressEvent(QKeyEvent* e) override {
        if (!m_impl || IsSystemKey(e)) {
            QWidget::keyPressEvent(e);
            return;
        }
        e->accept();
        m_impl->self->OnKeyDown(VirtualKeyFromEvent(e), 1, 0);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!m_impl || IsSystemKey(e)) {
            QWidget::keyReleaseEvent(e);
            return;
        }
        e->accept();
        if (e->isAutoRepeat()) return;  // a held key sends key-downs only
        m_impl->self->OnKeyUp(VirtualKeyFromEvent(e), 1, 0);
    }

    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl || e->button() != Qt::LeftButton) return;
        CWnd* self = m_impl->self;
        if (!self->HasCapture()) self->OnSetCursor(self, HTCLIENT, WM_LBUTTONDOWN);
        if (m_impl) self->OnLButtonDown(MouseFlags(e), ToPoint(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl || e->button() != Qt::LeftButton) return;
        CWnd* self = m_impl->self;
        // Without capture a release outside belongs to whatever is there.
        if (!self->HasCapture() && !rect().contains(e->position().toPoint())) return;
        self->OnLButtonUp(MouseFlags(e), ToPoint(e));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl || e->button() != Qt::LeftButton) return;
        m_impl->self->OnLButtonDblClk(MouseFlags(e), ToPoint(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl) return;
        CWnd* self = m_impl->self;
        if (!self->HasCapture()) {
            if (!rect().contains(e->position().toPoint())) return;
            self->OnSetCursor(self, HTCLIENT, WM_MOUSEMOVE);
            if (!m_impl) return;
        }
        self->OnMouseMove(MouseFlags(e), ToPoint(e));
    }
    void enterEvent(QEnterEvent*) override {
        if (m_impl && !m_impl->self->HasCapture()) m_impl->self->OnSetCursor(m_impl->self, HTCLIENT, WM_MOUSEMOVE);
    }
    void leaveEvent(QEvent*) override {
        if (m_impl && !m_impl->self->HasCapture()) m_impl->self->OnSetCursor(m_impl->self, HTNOWHERE, 0);
    }

    void paintEvent(QPaintEvent* e) override {
        if (!m_impl) return;
        QPainter painter(this);
        m_impl->Paint(e->region(), &painter);
    }
    void resizeEvent(QResizeEvent*) override {
        if (m_impl) m_impl->EnsureBuffer();
    }

private:
    CWnd::Impl* m_impl;
};

}  // namespace

void CWnd::Impl::EnsureBuffer() {
    if (!widget) return;
    const QSize want = widget->size().expandedTo(QSize(1, 1));
    if (front.size() == want) return;
    QImage next(want, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!front.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, front);
    }
    front = std::move(next);  // same object: pointers handed out stay valid
}

void CWnd::Impl::Paint(const QRegion& region, QPainter* painter) {
    EnsureBuffer();
    // The box covers what Qt asks for and everything marked since the last
    // paint, even where a child (the caret) hides part of it.
    const QRect box = (region + pending).boundingRect() & widget->rect();
    pending = QRegion();
    paintBox = box;
    inPaint = true;
    self->OnPaint();
    inPaint = false;
    paintBox = QRect();
    if (widget && painter && !box.isEmpty()) painter->drawImage(box.topLeft(), front, box);
}

void CWnd::Impl::WidgetGone() {
    // The widget goes first (its parent deleted it): the window is destroyed.
    CWnd* me = self;
    if (!destroying) {
        destroying = true;
        me->OnDestroy();
    }
    for (auto& [id, t] : timers) t->stop();  // children of the widget: Qt deletes them
    timers.clear();
    if (Caret().owner == me) DestroyCaretNow();
    if (g_pCapture == me) g_pCapture = nullptr;
    widget = nullptr;
    me->PostNcDestroy();  // may delete the window object
}

CWnd::CWnd() : m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->self = this;
    m_pImpl->widget = new WndWidget(m_pImpl.get());
    m_pImpl->EnsureBuffer();
}

CWnd::~CWnd() {
    if (Caret().owner == this) DestroyCaretNow();
    if (g_pCapture == this) ReleaseCapture();
    if (WndWidget* w = m_pImpl->widget) {
        w->Detach();
        m_pImpl->widget = nullptr;
        m_pImpl->timers.clear();
        delete w;
    }
}

QWidget* CWnd::GetWidget() const { return m_pImpl->widget; }

BOOL CWnd::DestroyWindow() {
    WndWidget* w = m_pImpl->widget;
    if (!w) return FALSE;
    delete w;  // runs OnDestroy, then PostNcDestroy
    return TRUE;
}

void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnMouseMove(UINT, CPoint) {}
void CWnd::OnTimer(UINT_PTR) {}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }
void CWnd::OnPaint() { CPaintDC dc(this); }
void CWnd::OnDestroy() {}
void CWnd::PostNcDestroy() {}
// The default processing of the messages a window handles here does
// nothing more: the event stays with this window.
void CWnd::Default() {}

void CWnd::Invalidate(BOOL) {
    if (!m_pImpl->widget) return;
    m_pImpl->pending += m_pImpl->widget->rect();
    m_pImpl->widget->update();
}

void CWnd::InvalidateRect(const CRect* pRect, BOOL bErase) {
    if (!pRect) {
        Invalidate(bErase);
        return;
    }
    QWidget* w = m_pImpl->widget;
    if (!w) return;
    const QRect r = QRect(pRect->left, pRect->top, pRect->Width(), pRect->Height()) & w->rect();
    if (r.isEmpty()) return;
    m_pImpl->pending += r;
    w->update(r);
}

void CWnd::UpdateWindow() {
    QWidget* w = m_pImpl->widget;
    if (!w || !w->isVisible() || m_pImpl->pending.isEmpty()) return;
    w->repaint(m_pImpl->pending);
}

void CWnd::GetClientRect(CRect* r) const {
    if (!r) return;
    QWidget* w = m_pImpl->widget;
    *r = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
    QWidget* w = m_pImpl->widget;
    if (!w) return 0;
    const int period = static_cast<int>(nElapse) <= 0 ? kTimerMinimumMs : static_cast<int>(nElapse);
    QTimer*& t = m_pImpl->timers[nIDEvent];
    if (!t) {
        t = new QTimer(w);
        t->setTimerType(Qt::PreciseTimer);
        Impl* impl = m_pImpl.get();
        QObject::connect(t, &QTimer::timeout, w, [impl, nIDEvent] { impl->self->OnTimer(nIDEvent); });
    }
    t->start(period);  // restarts: the new period counts from now
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    auto it = m_pImpl->timers.find(nIDEvent);
    if (it == m_pImpl->timers.end()) return FALSE;
    it->second->stop();
    it->second->deleteLater();  // the handler being run may be this timer's
    m_pImpl->timers.erase(it);
    return TRUE;
}

bool CWnd::HasTimer(UINT_PTR nIDEvent) const { return m_pImpl->timers.count(nIDEvent) != 0; }

int CWnd::TimerPeriod(UINT_PTR nIDEvent) const {
    auto it = m_pImpl->timers.find(nIDEvent);
    return it == m_pImpl->timers.end() ? -1 : it->second->interval();
}

CWnd* CWnd::SetCapture() {
    CWnd* prev = g_pCapture;
    if (prev && prev != this && prev->m_pImpl->widget && QWidget::mouseGrabber() == prev->m_pImpl->widget)
        prev->m_pImpl->widget->releaseMouse();
    g_pCapture = this;
    // Qt's implicit grab during a press already sends moves from outside;
    // an explicit grab also covers a capture taken without a button down.
    QWidget* w = m_pImpl->widget;
    if (w && w->isVisible() && !IsOffscreen()) w->grabMouse();
    return prev;
}

bool CWnd::HasCapture() const { return g_pCapture == this; }

BOOL ReleaseCapture() {
    if (CWnd* c = g_pCapture) {
        g_pCapture = nullptr;
        QWidget* w = c->GetWidget();
        if (w && QWidget::mouseGrabber() == w) w->releaseMouse();
    }
    return TRUE;
}

CWnd* GetCapture() { return g_pCapture; }

HCURSOR CWnd::SetCursor(HCURSOR hCursor) {
    HCURSOR prev = m_pImpl->cursor;
    if (hCursor == prev) return prev;
    m_pImpl->cursor = hCursor;
    if (QWidget* w = m_pImpl->widget) {
        if (hCursor)
            w->setCursor(hCursor->cursor);
        else
            w->setCursor(Qt::BlankCursor);
    }
    return prev;
}

HCURSOR CWnd::GetCursor() const { return m_pImpl->cursor; }

void CWnd::CreateSolidCaret(int nWidth, int nHeight) {
    DestroyCaretNow();  // one caret per thread
    QWidget* w = m_pImpl->widget;
    if (!w) return;
    CaretState& c = Caret();
    c.owner = this;
    c.size = QSize(nWidth > 0 ? nWidth : GetSystemMetrics(SM_CXBORDER),
                   nHeight > 0 ? nHeight : GetSystemMetrics(SM_CYBORDER));
    c.hideCount = 1;  // hidden until shown
    c.widget = new CaretWidget(w, this);
    c.widget->setGeometry(QRect(c.pos, c.size));
    c.widget->hide();
}

void CWnd::SetCaretPos(CPoint point) {
    CaretState& c = Caret();
    c.pos = QPoint(point.x, point.y);
    if (!c.widget) return;
    c.widget->setGeometry(QRect(c.pos, c.size));
    if (c.hideCount == 0) c.widget->StartBlinking();
}

void CWnd::ShowCaret() {
    CaretState& c = Caret();
    if (c.owner != this || !c.widget || c.hideCount == 0) return;
    if (--c.hideCount > 0) return;
    c.widget->show();
    c.widget->raise();
    c.widget->StartBlinking();
}

void CWnd::HideCaret() {
    CaretState& c = Caret();
    if (c.owner != this || !c.widget) return;
    if (c.hideCount++ == 0) {
        c.widget->StopBlinking();
        c.widget->hide();
    }
}

void CWnd::DestroyCaret() { DestroyCaretNow(); }

bool CWnd::IsCaretCreated() const { return Caret().owner == this && Caret().widget; }

bool CWnd::IsCaretShown() const { return IsCaretCreated() && Caret().hideCount == 0; }

CRect CWnd::CaretRect() const {
    const CaretState& c = Caret();
    if (c.owner != this) return {};
    return CRect(CPoint(c.pos.x(), c.pos.y()), CSize(c.size.width(), c.size.height()));
}

QImage* CWnd::FrontBuffer() const {
    m_pImpl->EnsureBuffer();
    return &m_pImpl->front;
}

CSize CWnd::ScreenSize() const { return ScreenSizeOf(m_pImpl->widget); }

CRect CWnd::PaintBox() const {
    const Impl& d = *m_pImpl;
    const QRect b = d.inPaint ? d.paintBox : (d.widget ? d.pending.boundingRect() & d.widget->rect() : QRect());
    return b.isEmpty() ? CRect() : CRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
}

int CWnd::DpiY() const { return DpiYOf(m_pImpl->widget); }

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case 0:  // SM_CXSCREEN
    case 1: {  // SM_CYSCREEN
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return 0;
        return index == 0 ? s->geometry().width() : s->geometry().height();
    }
    default: return 0;
    }
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
    if (!pWnd) return;
    AttachTarget(pWnd->FrontBuffer());
    SetDpiY(pWnd->DpiY());
    SetScreenSize(pWnd->ScreenSize());
    m_bCreated = true;
    IntersectClipRect(pWnd->PaintBox());
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* pWnd) {
    if (!pWnd) return;
    AttachTarget(pWnd->FrontBuffer());
    SetDpiY(pWnd->DpiY());
    SetScreenSize(pWnd->ScreenSize());
    m_bCreated = true;
}

CClientDC::~CClientDC() = default;
