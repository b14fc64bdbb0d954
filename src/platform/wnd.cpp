// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wnd.h"

#include "platform/gdi_internal.h"
#include "platform/wndinternal.h"

#include <QBackingStore>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLibrary>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kTimerMinimumMs = 10;  // what a period of 0 or less becomes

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

// Keys held with Alt (but not AltGr, which is Ctrl+Alt) and F10 are system
// keys: they drive the menu and never reach a window's key handlers.
bool IsSystemKey(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_F10) return true;
    const auto mods = e->modifiers();
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
}

// Tab and Shift+Tab move the keyboard focus: no key message comes of them.
bool IsFocusKey(const QKeyEvent* e) {
    return (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool IsOffscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

QScreen* ScreenOf(const QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

bool g_drawOnBackingStore = true;
bool g_drawAtDeviceResolution = true;
// Beyond this many device pixels per scene pixel a frame is drawn at scale
// 1 and scaled smoothly on its way out: its memory would grow as the square.
constexpr double kMaxDeviceScale = 4;

// Widget pixels (of size dpr device pixels) and device pixels.
QRect ToDevicePixels(const QRect& r, double dpr) {
    if (dpr == 1) return r;
    return QRect(
        QPoint(int(std::floor(r.left() * dpr)), int(std::floor(r.top() * dpr))),
        QPoint(int(std::ceil((r.right() + 1) * dpr)) - 1, int(std::ceil((r.bottom() + 1) * dpr)) - 1));
}
QRect ToWidgetPixels(const QRect& r, double dpr) {
    if (dpr == 1) return r;
    return QRect(
        QPoint(int(std::floor(r.left() / dpr)), int(std::floor(r.top() / dpr))),
        QPoint(int(std::ceil((r.right() + 1) / dpr)) - 1, int(std::ceil((r.bottom() + 1) / dpr)) - 1));
}
// A frame's pixels shown at dpr device pixels per widget pixel, unscaled.
QImage AtDeviceRatio(const QImage& frame, double dpr) {
    QImage view(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(), frame.format());
    view.setDevicePixelRatio(dpr);
    return view;
}

}  // namespace

// Qt makes its X windows without a background, so that until its first
// paint reaches the screen a window shows what lay there before, or black
// under a compositor. With one, the server fills what the program has not
// painted yet with it, as the platform's erase does.
void nuvra_wnd::SetNativeBackground(QWidget* window, QColor colour) {
#if QT_CONFIG(xcb)
    // The offscreen platform may answer for X too, without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window || !window->windowHandle()) return;
    // The X library is loaded already: the platform plugin runs on it.
    using Change = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t, uint32_t, const void*);
    static const auto change =
        reinterpret_cast<Change>(QLibrary::resolve(QStringLiteral("xcb"), 1, "xcb_change_window_attributes"));
    if (!change) return;
    const uint32_t pixel = colour.rgb() & 0xFFFFFFu;
    change(x11->connection(), static_cast<xcb_window_t>(window->winId()), XCB_CW_BACK_PIXEL, &pixel);
#else
    (void)window;
    (void)colour;
#endif
}

namespace {

class WndWidget;

// Puts pixels into a frame as they are, whatever was there.
void PutPixels(QImage* frame, QPoint at, const QImage& pixels) {
    QPainter p(frame);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(at, pixels);
}

// How a fitted scene reaches the client area, in device pixels: scene
// point v lands on device point offset + v * scale along each axis, the
// offset whole pixels.
struct FitMap {
    double scale = 1;
    int ox = 0, oy = 0;
    QSize scene;

    // The first client pixel whose centre lies at or past scene coordinate v.
    static int Edge(int o, double s, int v) { return int(std::ceil(o + v * s - 0.5)); }
    int EdgeX(int v) const { return Edge(ox, scale, v); }
    int EdgeY(int v) const { return Edge(oy, scale, v); }
    // The scene coordinate whose pixels hold client coordinate c, found
    // from Edge itself so that the two never disagree by a rounding.
    static int Back(int o, double s, double c) {
        int v = int(std::floor((c - o) / s));
        while (Edge(o, s, v + 1) <= c) ++v;
        while (Edge(o, s, v) > c) --v;
        return v;
    }
    QPoint ToScene(QPointF c) const { return {Back(ox, scale, c.x()), Back(oy, scale, c.y())}; }
    QRect ToClient(const QRect& r) const {
        return QRect(QPoint(EdgeX(r.left()), EdgeY(r.top())),
                     QPoint(EdgeX(r.right() + 1) - 1, EdgeY(r.bottom() + 1) - 1));
    }
    // The scene pixels that client pixels of r are drawn from, with one
    // pixel more each way for the smoothing filter.
    QRect SceneBox(const QRect& r) const {
        const QPoint a = ToScene(r.topLeft()), b = ToScene(r.bottomRight());
        return QRect(a - QPoint(1, 1), b + QPoint(1, 1));
    }
    // The client pixels that scene pixels of r reach, filter included.
    QRect ClientBox(const QRect& r) const { return ToClient(r.adjusted(-1, -1, 1, 1)); }
    QRect SceneOnClient() const { return ToClient(QRect(QPoint(0, 0), scene)); }
};

FitMap MakeFitMap(QSize scene, QSize client) {
    FitMap m;
    m.scene = scene;
    if (scene.isEmpty() || client.isEmpty()) return m;
    m.scale = std::min(double(client.width()) / scene.width(), double(client.height()) / scene.height());
    m.ox = (client.width() - int(std::lround(scene.width() * m.scale))) / 2;
    m.oy = (client.height() - int(std::lround(scene.height() * m.scale))) / 2;
    return m;
}

}  // namespace

struct CWnd::Impl {
    CWnd* self = nullptr;
    WndWidget* widget = nullptr;
    // The frame the window shows. Where Qt's backing store can be drawn on,
    // it is a view of this window's part of it, so that a paint draws
    // straight into what reaches the screen; elsewhere it is an image of
    // our own, copied out at each paint.
    QImage front;
    bool frontIsStore = false;
    QPoint storeOffset;  // where the frame starts in the store, device pixels
    QPoint frontOnWidget;  // and on the widget, device pixels (a fitted one at the scene's corner)
    QRegion pending;  // marked by Invalidate since the last paint
    QRegion overlayOnly;  // asked for by the caret or the focus frame alone: no OnPaint for them
    QRect caretDrawn;  // where the caret's pixels are in a store frame
    QImage caretUnder;  // the window's own pixels there
    // The keyboard focus frame along the client area's edges, shown while
    // the window has the focus that Tab brought it; like the caret, drawn
    // over the window's frame without running OnPaint.
    bool focusByKeyboard = false;
    bool focusFrameShown = false;
    std::vector<std::pair<QRect, QImage>> focusFrameUnder;  // a store frame's own pixels under it
    COLORREF windowColour = CLR_INVALID;  // what the window shows as the window colour
    QRect paintBox;
    bool inPaint = false;
    bool destroying = false;
    std::map<UINT_PTR, QTimer*> timers;
    HCURSOR cursor = nullptr;
    QSize fitScene;  // the scene's size while fitted, else empty
    // Frame pixels per scene pixel: the device's resolution where the frame
    // is drawn at it, else 1.
    double frameScale = 1;

    bool Fitted() const { return !fitScene.isEmpty() && widget; }
    double Dpr() const;
    FitMap Map() const;
    double WantedScale() const;
    // Scene coordinates of a pointer position, and the client pixels a scene
    // area is shown on (the same coordinates when not fitted).
    CPoint ToScene(QPointF p) const;
    QRect ToClient(const QRect& r) const { return Fitted() ? ToWidgetPixels(Map().ClientBox(r), Dpr()) : r; }
    QRect ToFrame(const QRect& r) const;  // scene pixels to frame pixels
    QRect SceneRect() const;  // what the frame covers
    // What a paint shows on painter's device, the caret included.
    void Present(const QRegion& region, const QRect& box, QPainter* painter, const QImage& caret,
                 const QRect& caretRect, const QRect& caretAt);
    void PresentFitted(const QRegion& region, QPainter* painter, const QImage& caret, const QRect& caretAt);
    void PresentScaled(const QRect& box, QPainter* painter, const QImage& caret, const QRect& caretAt);

    QImage* Frame();
    // Makes the frame a view of the device pixels r of this window's part
    // of the store, at the store's ratio dpr; false where it cannot be.
    bool ViewStore(const QRect& r, double dpr);
    bool PaintsOnFrame(QPainter* painter) const;
    void WidgetGone();
    void Paint(const QRegion& region, QPainter* painter);
    void RequestCaretPaint(const QRect& r);
    QRegion FocusFrameCells() const;  // widget pixels
    void ShowFocusFrame(bool on);
    void TakeOverlaysOut();
    // After a palette change: the window colour shown everywhere again.
    void WindowColourChanged();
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
    // Tab and Shift+Tab move the keyboard focus on through the window (alone
    // in its window, it stays here); they never reach the key handlers.
    bool focusNextPrevChild(bool next) override {
        QWidget::focusNextPrevChild(next);
        return true;
    }

    // Focus, activation, enabling, font and style change nothing a window
    // draws itself, and its paint may advance an animation: Qt's repaints
    // for them must not run OnPaint. The focus frame is drawn over the
    // window's frame without it; a palette repaints only when it brings
    // another window colour.
    void focusInEvent(QFocusEvent* e) override {
        if (!m_impl) return;
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
            m_impl->focusByKeyboard = true;
        else if (e->reason() == Qt::MouseFocusReason)
            m_impl->focusByKeyboard = false;
        m_impl->ShowFocusFrame(m_impl->focusByKeyboard);
    }
    void focusOutEvent(QFocusEvent*) override {
        if (m_impl) m_impl->ShowFocusFrame(false);
    }
    void changeEvent(QEvent* e) override {
        switch (e->type()) {
        case QEvent::PaletteChange:
            if (m_impl) m_impl->WindowColourChanged();
            break;
        case QEvent::ActivationChange:
        case QEvent::EnabledChange:
        case QEvent::FontChange:
        case QEvent::StyleChange: break;
        default: QWidget::changeEvent(e);
        }
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) return true;
        return QWidget::event(e);
    }
    // Shown before the window it is in reaches the screen.
    void showEvent(QShowEvent*) override {
        const COLORREF c = GetSysColor(COLOR_WINDOW);
        nuvra_wnd::SetNativeBackground(window(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        if (!m_impl) return;
        m_impl->windowColour = c;
        m_impl->self->OnShowWindow();
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (!m_impl || IsSystemKey(e) || IsFocusKey(e)) {
            QWidget::keyPressEvent(e);
            return;
        }
        e->accept();
        m_impl->self->OnKeyDown(VirtualKeyFromEvent(e), 1, 0);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!m_impl || IsSystemKey(e) || IsFocusKey(e)) {
            QWidget::keyReleaseEvent(e);
            return;
        }
        e->accept();
        if (e->isAutoRepeat()) return;  // a held key sends key-downs only
        m_impl->self->OnKeyUp(VirtualKeyFromEvent(e), 1, 0);
    }

    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl) return;
        // The pointer is in use: no frame shows where the keys go.
        m_impl->focusByKeyboard = false;
        m_impl->ShowFocusFrame(false);
        if (e->button() != Qt::LeftButton) return;
        CWnd* self = m_impl->self;
        if (!self->HasCapture()) self->OnSetCursor(self, HTCLIENT, WM_LBUTTONDOWN);
        if (m_impl) self->OnLButtonDown(MouseFlags(e), m_impl->ToScene(e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl || e->button() != Qt::LeftButton) return;
        CWnd* self = m_impl->self;
        // Without capture a release outside belongs to whatever is there.
        if (!self->HasCapture() && !rect().contains(e->position().toPoint())) return;
        self->OnLButtonUp(MouseFlags(e), m_impl->ToScene(e->position()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_impl || e->button() != Qt::LeftButton) return;
        m_impl->self->OnLButtonDblClk(MouseFlags(e), m_impl->ToScene(e->position()));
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
        self->OnMouseMove(MouseFlags(e), m_impl->ToScene(e->position()));
    }
    void enterEvent(QEnterEvent*) override {
        if (m_impl && !m_impl->self->HasCapture())
            m_impl->self->OnSetCursor(m_impl->self, HTCLIENT, WM_MOUSEMOVE);
    }
    void leaveEvent(QEvent*) override {
        if (m_impl && !m_impl->self->HasCapture()) m_impl->self->OnSetCursor(m_impl->self, HTNOWHERE, 0);
    }

    void paintEvent(QPaintEvent* e) override {
        if (!m_impl) return;
        QPainter painter(this);
        m_impl->Paint(e->region(), &painter);
    }

private:
    CWnd::Impl* m_impl;
};

}  // namespace

double CWnd::Impl::Dpr() const { return widget ? widget->devicePixelRatioF() : 1.0; }

FitMap CWnd::Impl::Map() const {
    if (!widget) return MakeFitMap(fitScene, QSize());
    return MakeFitMap(fitScene, nuvra_wnd::DeviceSize(Dpr(), widget->size()));
}

double CWnd::Impl::WantedScale() const {
    if (!g_drawAtDeviceResolution || !widget) return 1;
    const double k = Fitted() ? Map().scale : Dpr();
    return k <= kMaxDeviceScale ? k : 1;
}

CPoint CWnd::Impl::ToScene(QPointF p) const {
    const QPoint q = Fitted() ? Map().ToScene(p * Dpr()) : p.toPoint();
    return {q.x(), q.y()};
}

QRect CWnd::Impl::ToFrame(const QRect& r) const {
    if (frameScale == 1 || r.isEmpty()) return r;
    const int l = CDC::DeviceEdge(frameScale, r.left()), t = CDC::DeviceEdge(frameScale, r.top());
    return QRect(l, t, CDC::DeviceEdge(frameScale, r.left() + r.width()) - l,
                 CDC::DeviceEdge(frameScale, r.top() + r.height()) - t);
}

QRect CWnd::Impl::SceneRect() const {
    if (Fitted()) return QRect(QPoint(0, 0), fitScene);
    return widget ? widget->rect() : QRect();
}

bool CWnd::Impl::ViewStore(const QRect& r, double dpr) {
    if (!g_drawOnBackingStore || !widget || r.isEmpty()) return false;
    QBackingStore* store = widget->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return false;
    const QImage* image = static_cast<const QImage*>(device);
    const QPointF widgetAt = QPointF(widget->mapTo(widget->window(), QPoint(0, 0))) * dpr;
    const QPoint at = widgetAt.toPoint() + r.topLeft();
    if (image->isNull() || !HoldsRgb32(image->format()) || image->devicePixelRatio() != dpr ||
        widgetAt != QPointF(widgetAt.toPoint()) || !image->rect().contains(QRect(at, r.size())))
        return false;
    // Written in place: detaching would draw on a copy nobody shows.
    uchar* bits = const_cast<uchar*>(image->constBits()) + qsizetype(at.y()) * image->bytesPerLine() +
                  qsizetype(at.x()) * 4;
    if (!frontIsStore || front.constBits() != bits || front.size() != r.size() ||
        front.bytesPerLine() != image->bytesPerLine())
        front = QImage(bits, r.width(), r.height(), image->bytesPerLine(), QImage::Format_RGB32);
    frontIsStore = true;
    storeOffset = at;
    frontOnWidget = r.topLeft();
    return true;
}

QImage* CWnd::Impl::Frame() {
    const double scale = WantedScale();
    // Unfitted at scale 1, the frame is the window's part of the store; at
    // another resolution it has pixels of another size, scaled on the way.
    if (!Fitted() && scale == 1 && widget && ViewStore(widget->rect(), 1)) {
        frameScale = 1;
        return &front;  // same object: pointers handed out stay valid
    }
    if (scale != frameScale) {
        // Pixels of another size: nothing of the old frame can be kept.
        frameScale = scale;
        front = QImage();
        if (widget) {
            pending += SceneRect();
            widget->update();
        }
    }
    // Fitted and drawn at the device's resolution, the frame is where the
    // scene is shown in the store: its pixels go out without a copy.
    if (Fitted() && widget->isVisible()) {
        const FitMap map = Map();
        if (scale == map.scale && ViewStore(map.SceneOnClient(), Dpr())) return &front;
    }
    // A hidden window shows nothing: it has no pixels to keep (a context on
    // it only measures), and it is painted whole when shown.
    const QSize logical = Fitted() ? fitScene : widget ? widget->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    const QSize want = !widget || !widget->isVisible() ? QSize(1, 1) : nuvra_wnd::DeviceSize(scale, logical);
    if (frontIsStore || front.isNull()) {
        // The store's pixels are not ours to keep.
        front = QImage(want, QImage::Format_RGB32);
        front.fill(Qt::white);
        frontIsStore = false;
        caretDrawn = QRect();
        focusFrameUnder.clear();
    } else if (front.size() != want) {
        QImage next(want, QImage::Format_RGB32);
        next.fill(Qt::white);
        QPainter p(&next);
        p.drawImage(0, 0, front);
        p.end();
        front = std::move(next);
    }
    return &front;
}

bool CWnd::Impl::PaintsOnFrame(QPainter* painter) const {
    if (!frontIsStore || !painter->paintEngine() || !widget->backingStore()) return false;
    // The widget's painter on the store: scaled by the ratio, moved to the
    // widget's place, where the frame starts (a fitted one at the scene's).
    const QTransform t = painter->deviceTransform();
    const double dpr = Dpr();
    const QPoint sceneAt = Fitted() ? Map().SceneOnClient().topLeft() : QPoint(0, 0);
    return painter->paintEngine()->paintDevice() == widget->backingStore()->paintDevice() &&
           t.type() <= QTransform::TxScale && t.m11() == dpr && t.m22() == dpr &&
           t.dx() + sceneAt.x() == storeOffset.x() && t.dy() + sceneAt.y() == storeOffset.y();
}

void CWnd::Impl::Paint(const QRegion& region, QPainter* painter) {
    Frame();
    // The box covers what Qt asks for and everything marked since the last
    // paint.
    QRegion asked = region;
    if (Fitted()) {
        const FitMap map = Map();
        asked = QRegion();
        for (const QRect& r : region) asked += map.SceneBox(ToDevicePixels(r, Dpr()));
    }
    const QRect box = (asked + pending).boundingRect() & SceneRect();
    const bool overlayOnlyPaint = pending.isEmpty() && (region - overlayOnly).isEmpty();
    pending = QRegion();
    overlayOnly = QRegion();

    TakeOverlaysOut();
    if (!overlayOnlyPaint) {
        paintBox = box;
        inPaint = true;
        self->OnPaint();
        inPaint = false;
        paintBox = QRect();
        if (!widget) return;  // destroyed by its own paint
    }

    QImage caret;
    QRect caretRect;
    const nuvra_wnd::CaretState& c = nuvra_wnd::Caret();
    if (c.impl == this && c.Visible() && c.on) caretRect = c.Rect() & SceneRect();
    const QRect caretAt = ToFrame(caretRect);  // in the frame's pixels
    if (!caretRect.isEmpty()) {
        const QImage under = front.copy(caretAt);
        caret = under;
        caret.invertPixels();
        if (frontIsStore) {
            PutPixels(&front, caretAt.topLeft(), caret);
            caretDrawn = caretAt;
            caretUnder = under;
        }
    }
    const QColor focusColour = widget->palette().color(QPalette::Highlight);
    // A store frame takes the focus frame where it lies on it, its own
    // pixels kept; the bands around a fitted one take the rest below.
    QRegion frameBeside;  // device pixels of the widget
    if (focusFrameShown && frontIsStore) {
        QRegion cells;
        for (const QRect& r : FocusFrameCells()) cells += ToDevicePixels(r, Dpr());
        const QRect onWidget(frontOnWidget, front.size());
        for (const QRect& r : cells& onWidget) {
            const QRect f = r.translated(-frontOnWidget);
            focusFrameUnder.emplace_back(f, front.copy(f));
            QPainter(&front).fillRect(f, focusColour);
        }
        frameBeside = cells - onWidget;
    }

    Present(region, box, painter, caret, caretRect, caretAt);
    // Over what the window shows wherever the frame is no store frame.
    if (painter && focusFrameShown && !frontIsStore)
        for (const QRect& r : FocusFrameCells()) painter->fillRect(r, focusColour);
    if (painter && !frameBeside.isEmpty()) {
        painter->save();
        painter->scale(1 / Dpr(), 1 / Dpr());
        for (const QRect& r : frameBeside) painter->fillRect(r, focusColour);
        painter->restore();
    }
}

void CWnd::Impl::Present(const QRegion& region, const QRect& box, QPainter* painter, const QImage& caret,
                         const QRect& caretRect, const QRect& caretAt) {
    if (painter && Fitted()) {
        PresentFitted(region, painter, caret, caretAt);
        return;
    }
    if (!painter || box.isEmpty() || PaintsOnFrame(painter)) return;
    if (frameScale != 1) {
        PresentScaled(box, painter, caret, caretAt);
        return;
    }
    if (frontIsStore) {
        // Another device (a grab): the frame, overlays included, copied out.
        painter->drawImage(box.topLeft(), front.copy(box));
        return;
    }
    painter->drawImage(box.topLeft(), front, box);
    if (!caret.isNull()) painter->drawImage(caretRect.topLeft(), caret);
}

void CWnd::Impl::TakeOverlaysOut() {
    // What they cover is drawn again, or shows as it was; the last drawn
    // goes first.
    if (!frontIsStore) return;
    for (auto it = focusFrameUnder.rbegin(); it != focusFrameUnder.rend(); ++it)
        PutPixels(&front, it->first.topLeft(), it->second);
    focusFrameUnder.clear();
    if (!caretDrawn.isEmpty()) {
        PutPixels(&front, caretDrawn.topLeft(), caretUnder);
        caretDrawn = QRect();
    }
}

QRegion CWnd::Impl::FocusFrameCells() const {
    if (!widget) return {};
    constexpr int kWidth = 2;
    const QRect all = widget->rect();
    return QRegion(all) - QRegion(all.adjusted(kWidth, kWidth, -kWidth, -kWidth));
}

void CWnd::Impl::ShowFocusFrame(bool on) {
    if (on == focusFrameShown || !widget || destroying) return;
    focusFrameShown = on;
    const QRegion cells = FocusFrameCells();
    overlayOnly += cells;
    widget->update(cells);
}

void CWnd::Impl::WindowColourChanged() {
    const COLORREF c = GetSysColor(COLOR_WINDOW);
    if (!widget || windowColour == CLR_INVALID || c == windowColour) return;
    windowColour = c;
    nuvra_wnd::SetNativeBackground(widget->window(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    self->Invalidate(FALSE);
}

void CWnd::Impl::PresentFitted(const QRegion& region, QPainter* painter, const QImage& caret,
                               const QRect& caretAt) {
    const FitMap map = Map();
    const double dpr = Dpr();
    const QRect shown = map.SceneOnClient();  // device pixels
    painter->save();
    painter->setClipRegion(region);
    // Around the scene: its surround colours, in runs of equal device rows,
    // so that the bands go on from the very rows the scene ends them on.
    painter->scale(1 / dpr, 1 / dpr);
    QRegion around;
    for (const QRect& r : region) around += ToDevicePixels(r, dpr);
    around -= shown;
    const QRect rows = around.boundingRect();
    const auto sceneRow = [&](int y) { return FitMap::Back(map.oy, map.scale, y); };
    for (int y = rows.top(); y <= rows.bottom();) {
        const COLORREF c = self->SurroundColor(sceneRow(y));
        int end = y + 1;
        while (end <= rows.bottom() && self->SurroundColor(sceneRow(end)) == c) ++end;
        const QColor colour(GetRValue(c), GetGValue(c), GetBValue(c));
        for (const QRect& r : (around & QRect(rows.left(), y, rows.width(), end - y)))
            painter->fillRect(r, colour);
        y = end;
    }
    painter->restore();
    if (PaintsOnFrame(painter)) return;  // the frame is the store's own pixels
    painter->save();
    painter->setClipRegion(region & ToWidgetPixels(shown, dpr));
    const QPointF at(map.ox / dpr, map.oy / dpr);
    if (frameScale != 1) {
        // Drawn at the device's resolution: its pixels go out as they are.
        painter->drawImage(at, AtDeviceRatio(front, dpr));
        if (!caret.isNull())
            painter->drawImage(at + QPointF(caretAt.topLeft()) / dpr, AtDeviceRatio(caret, dpr));
    } else {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->translate(at);
        painter->scale(map.scale / dpr, map.scale / dpr);
        painter->drawImage(0, 0, front);
        if (!caret.isNull()) painter->drawImage(caretAt.topLeft(), caret);
    }
    painter->restore();
}

void CWnd::Impl::PresentScaled(const QRect& box, QPainter* painter, const QImage& caret,
                               const QRect& caretAt) {
    const double dpr = frameScale;
    painter->save();
    painter->setClipRect(box);
    painter->drawImage(QPointF(0, 0), AtDeviceRatio(front, dpr));
    if (!caret.isNull()) painter->drawImage(QPointF(caretAt.topLeft()) / dpr, AtDeviceRatio(caret, dpr));
    painter->restore();
}

void CWnd::Impl::RequestCaretPaint(const QRect& r) {
    if (!widget || destroying) return;
    if (inPaint && paintBox.contains(r & SceneRect())) return;  // the paint under way draws it
    const QRect cells = ToClient(r & SceneRect()) & widget->rect();
    if (cells.isEmpty()) return;
    overlayOnly += cells;
    widget->update(cells);
}

int nuvra_wnd::DpiYOf(const QWidget* w) {
    QScreen* s = ScreenOf(w);
    return s ? static_cast<int>(std::lround(s->logicalDotsPerInchY())) : 96;
}

CSize nuvra_wnd::ScreenSizeOf(const QWidget* w) { return SizeOfScreen(ScreenOf(w)); }

void nuvra_wnd::RequestCaretPaint(CWnd::Impl* impl, const QRect& r) {
    if (impl) impl->RequestCaretPaint(r);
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
    if (nuvra_wnd::Caret().impl == this) nuvra_wnd::DestroyCaretNow();
    if (g_pCapture == me) g_pCapture = nullptr;
    widget = nullptr;
    me->PostNcDestroy();  // may delete the window object
}

CWnd::CWnd() : m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->self = this;
    m_pImpl->widget = new WndWidget(m_pImpl.get());
}

CWnd::~CWnd() {
    if (nuvra_wnd::Caret().impl == m_pImpl.get()) nuvra_wnd::DestroyCaretNow();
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
void CWnd::OnShowWindow() {}
void CWnd::PostNcDestroy() {}
// The default processing of the messages a window handles here does
// nothing more: the event stays with this window.
void CWnd::Default() {}

void CWnd::SetFocus() {
    if (m_pImpl->widget) m_pImpl->widget->setFocus(Qt::OtherFocusReason);
}

void CWnd::Invalidate(BOOL) {
    if (!m_pImpl->widget) return;
    m_pImpl->pending += m_pImpl->SceneRect();
    m_pImpl->widget->update();
}

void CWnd::InvalidateRect(const CRect* pRect, BOOL bErase) {
    if (!pRect) {
        Invalidate(bErase);
        return;
    }
    QWidget* w = m_pImpl->widget;
    if (!w) return;
    const QRect r = QRect(pRect->left, pRect->top, pRect->Width(), pRect->Height()) & m_pImpl->SceneRect();
    if (r.isEmpty()) return;
    m_pImpl->pending += r;
    w->update(m_pImpl->ToClient(r));
}

void CWnd::UpdateWindow() {
    QWidget* w = m_pImpl->widget;
    if (!w || !w->isVisible() || m_pImpl->pending.isEmpty()) return;
    if (!m_pImpl->Fitted()) {
        w->repaint(m_pImpl->pending);
        return;
    }
    QRegion cells;
    for (const QRect& r : m_pImpl->pending) cells += m_pImpl->ToClient(r);
    w->repaint(cells);
}

void CWnd::GetClientRect(CRect* r) const {
    if (!r) return;
    if (!m_pImpl->widget) {
        *r = CRect();
        return;
    }
    const QRect s = m_pImpl->SceneRect();
    *r = CRect(0, 0, s.width(), s.height());
}

void CWnd::FitToClient(const CSize* pScene) {
    Impl& d = *m_pImpl;
    const QSize want = pScene && pScene->cx > 0 && pScene->cy > 0 ? QSize(pScene->cx, pScene->cy) : QSize();
    if (want == d.fitScene) return;
    d.fitScene = want;
    // The frame changes hands (the store's, or an image of another size):
    // everything is drawn again, and what was marked is marked again whole.
    d.caretDrawn = QRect();
    d.focusFrameUnder.clear();
    d.overlayOnly = QRegion();
    if (d.widget) {
        d.pending = d.SceneRect();
        d.widget->update();
    }
}

bool CWnd::IsFitted() const { return m_pImpl->Fitted(); }

double CWnd::FitScale() const { return m_pImpl->Fitted() ? m_pImpl->Map().scale / m_pImpl->Dpr() : 1.0; }

double CWnd::DeviceScale() const {
    m_pImpl->Frame();
    return m_pImpl->frameScale;
}

CRect CWnd::SceneToClient(const CRect& r) const {
    if (!m_pImpl->Fitted()) return r;
    const QRect c = ToWidgetPixels(m_pImpl->Map().ToClient(ToQRect(r)), m_pImpl->Dpr());
    return CRect(c.left(), c.top(), c.right() + 1, c.bottom() + 1);
}

CPoint CWnd::ClientToScene(CPoint p) const { return m_pImpl->ToScene(QPointF(p.x, p.y)); }

COLORREF CWnd::SurroundColor(int) const { return GetSysColor(COLOR_WINDOW); }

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
            w->setCursor(hCursor->Cursor());
        else
            w->setCursor(Qt::BlankCursor);
    }
    return prev;
}

HCURSOR CWnd::GetCursor() const { return m_pImpl->cursor; }

QImage* CWnd::FrontBuffer() const { return m_pImpl->Frame(); }

void nuvra_wnd::SetFrameOnBackingStore(bool on) { g_drawOnBackingStore = on; }

void nuvra_wnd::SetDrawAtDeviceResolution(bool on) { g_drawAtDeviceResolution = on; }

CSize CWnd::ScreenSize() const { return nuvra_wnd::ScreenSizeOf(m_pImpl->widget); }

CRect CWnd::PaintBox() const {
    const Impl& d = *m_pImpl;
    const QRect b = d.inPaint ? d.paintBox : (d.widget ? d.pending.boundingRect() & d.SceneRect() : QRect());
    return b.isEmpty() ? CRect() : CRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
}

int CWnd::DpiY() const { return nuvra_wnd::DpiYOf(m_pImpl->widget); }

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case 0:  // SM_CXSCREEN
    case 1: {  // SM_CYSCREEN
        const CSize size = SizeOfScreen(QGuiApplication::primaryScreen());
        return index == 0 ? size.cx : size.cy;
    }
    default: return 0;
    }
}

CPaintDC::CPaintDC(CWnd* pWnd) : CClientDC(pWnd) {
    if (pWnd) IntersectClipRect(pWnd->PaintBox());
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* pWnd) {
    if (!pWnd) return;
    AttachTarget(pWnd->FrontBuffer());
    SetDeviceScale(pWnd->DeviceScale());
    SetDpiY(pWnd->DpiY());
    SetScreenSize(pWnd->ScreenSize());
    m_bCreated = true;
}

CClientDC::~CClientDC() = default;
