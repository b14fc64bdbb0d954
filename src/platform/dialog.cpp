// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialog.h"

#include "platform/resources.h"
#include "platform/wndinternal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

QPointer<QWidget>& OwnerRef() {
    static QPointer<QWidget> owner;
    return owner;
}

// Rounds to nearest, halves away from zero, as the platform's MulDiv does.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

QString ToQ(const CString& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
CString FromQ(const QString& s) { return s.toUtf8().toStdString(); }

// A static's "&x" underlines x and "&&" shows one "&"; Qt labels without a
// buddy show the text as it is.
QString StaticText(const CString& text, UINT style) {
    const QString t = ToQ(text);
    if (style & CS_NOPREFIX) return t;
    QString r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'&') {
            if (i + 1 < t.size() && t[i + 1] == u'&') r += u'&';
            ++i;
            if (i < t.size() && t[i] != u'&') r += t[i];
            continue;
        }
        r += t[i];
    }
    return r;
}

// Buttons and group boxes treat "&" as Qt does; without prefix
// processing it must be shown as it is.
QString ButtonText(const CString& text, UINT style) {
    QString t = ToQ(text);
    if (style & CS_NOPREFIX) t.replace(u'&', QStringLiteral("&&"));
    return t;
}

// A surface that draws on a control's picture.
class ControlDC final : public CDC {
public:
    ControlDC(QImage* target, int dpiY, CSize screen) {
        AttachTarget(target);
        SetDpiY(dpiY);
        SetScreenSize(screen);
        m_bCreated = true;
    }
};

// A read-only edit whose content is a picture that the program draws on
// through a control surface; erased it shows its text on the face colour.
class PictureBox final : public QFrame {
public:
    PictureBox(QWidget* parent, UINT style) : QFrame(parent), m_style(style) {
        setAttribute(Qt::WA_OpaquePaintEvent);  // the dialog beneath is never repainted for it
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth((style & (CS_BORDER | CS_DLGFRAME_EX)) ? 2 : 0);
        setFocusPolicy(Qt::NoFocus);
    }
    QImage* Picture() {
        EnsurePicture();
        return &m_picture;
    }
    // Picture pixels per widget pixel: the screen's own resolution.
    double Scale() const { return m_scale; }
    void Erase() {
        EnsurePicture();
        m_picture.fill(palette().color(QPalette::Window));
        if (!m_text.isEmpty()) {
            QPainter p(&m_picture);
            p.scale(m_scale, m_scale);
            p.setFont(font());
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(QPoint(0, 0), contentsRect().size()),
                       ((m_style & CS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop, m_text);
        }
    }
    void SetText(const QString& t) {
        m_text = t;
        Erase();
        update();
    }
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* e) override {
        EnsurePicture();
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.end();
        QFrame::paintEvent(e);  // the frame
        QPainter q(this);
        if (m_scale == 1) {
            q.drawImage(contentsRect().topLeft(), m_picture);
        } else {
            QImage shown = m_picture;  // shares the pixels
            shown.setDevicePixelRatio(m_scale);
            q.drawImage(contentsRect().topLeft(), shown);
        }
    }

private:
    void EnsurePicture() {
        const double scale = devicePixelRatioF();
        const QSize logical = contentsRect().size().expandedTo(QSize(1, 1));
        const QSize want = nuvra_wnd::DeviceSize(scale, logical);
        if (m_picture.size() == want && m_scale == scale) return;
        m_scale = scale;
        m_picture = QImage(want, QImage::Format_RGB32);
        Erase();
    }
    double m_scale = 1;
    UINT m_style;
    QString m_text;
    QImage m_picture;
};

// An automatic radio button: a click checks it (never unchecks it); the
// dialog unchecks the others of its group.
class AutoRadio final : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {
        if (!isChecked()) setChecked(true);
    }
    // The whole control takes the click, not only its circle and text.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A group box as the platform draws it: an etched frame whose top line runs
// through the middle of the title's line, the title on the face colour over
// it. The templates place what a frame holds for that line, not for a title
// set above the frame.
class GroupFrame final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    // The frame's top, in the box's coordinates.
    int FrameTop() const { return QFontMetrics(font()).height() / 2 - 1; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int top = FrameTop();
        qDrawShadeRect(&p, QRect(0, top, width(), height() - top), palette(), true, 1, 0);
        if (title().isEmpty()) return;
        const QFontMetrics fm(font());
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
        const QRect text =
            fm.boundingRect(QRect(kTitleIndent, 0, width() - 2 * kTitleIndent, fm.height()), flags, title());
        // A pixel of face colour either side of the title.
        p.fillRect(text.adjusted(-1, 0, 1, 0), palette().window());
        style()->drawItemText(&p, text, flags, palette(), isEnabled(), title(), QPalette::WindowText);
    }

private:
    static constexpr int kTitleIndent = 7;
};

}  // namespace

namespace nuvra_wnd {
QWidget* DialogOwner() { return OwnerRef().data(); }
}  // namespace nuvra_wnd

void SetDialogOwner(QWidget* owner) { OwnerRef() = owner; }

class DialogWidget;

struct CDialog::Impl {
    CDialog* self = nullptr;
    QPointer<DialogWidget> dlg;
    struct Control {
        const DialogControl* tmpl = nullptr;
        QWidget* widget = nullptr;
        int group = 0;  // index of the control that starts its group
    };
    std::vector<Control> controls;  // template order
    std::vector<std::size_t> tabSequence;  // indices of controls, in the order Tab visits them
    std::map<int, std::size_t> byId;
    bool baseKnown = false;
    int baseX = 0, baseY = 0;
    int emPixels = 0;
    bool ended = false;
    int result = IDCANCEL;
    bool systemPaintQueued = false;
    std::vector<std::unique_ptr<ControlDC>> dcs;
    std::vector<std::unique_ptr<QImage>> scratch;  // pictures of controls that show none

    void EnsureBase();
    QFont DialogFont();
    void Build();
    // The widget of one control of the template, placed at geom; index is
    // its place in the template.
    QWidget* MakeControlWidget(const DialogControl& c, std::size_t index, const QRect& geom, QWidget* d);
    QWidget* MakeButton(const DialogControl& c, const QRect& geom, QWidget* d);
    QWidget* MakeGroupBox(const DialogControl& c, const QRect& geom, QWidget* d);
    QWidget* MakeStatic(const DialogControl& c, const QRect& geom, QWidget* d);
    QWidget* MakeEdit(const DialogControl& c, const QRect& geom, QWidget* d);
    QWidget* MakeRadio(const DialogControl& c, std::size_t index, const QRect& geom, QWidget* d);
    QWidget* MakeBitmap(const DialogControl& c, const QRect& geom, QWidget* d);
    QWidget* MakeIcon(const DialogControl& c, const QRect& geom, QWidget* d);
    QWidget* MakeCombo(const DialogControl& c, const QRect& geom, QWidget* d);
    void Teardown();
    void Notify(int id, UINT code);
    void QueuePaint(bool system);
    // Keyboard as the platform's dialog manager has it: Tab goes through the
    // controls that the template gives a tab stop, in the template's tab
    // order, a radio group being one stop; the arrows move within a group,
    // and onto a radio button they also check it.
    void FocusFirst() { MoveTab(true, -1); }
    void MakeTabSequence();
    // Each control that stands inside a group box becomes its child.
    void PutControlsInGroupBoxes();
    void MoveTab(bool forward, int from);
    void MoveInGroup(bool forward, int from);
    int IndexOf(const QWidget* w) const;
    bool IsTabStop(std::size_t i) const;
    static bool TakesFocus(const Control& c) {
        return !c.widget->isHidden() && c.widget->isEnabled() && c.widget->focusPolicy() != Qt::NoFocus;
    }
    static bool IsRadio(const Control& c) { return c.tmpl->kind == DialogControl::AutoRadioButton; }
    Control* Find(int id) {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : &controls[it->second];
    }
};

class DialogWidget final : public QDialog {
public:
    DialogWidget(CDialog::Impl* impl, QWidget* parent) : QDialog(parent), m_impl(impl) {}
    void Detach() { m_impl = nullptr; }

    void reject() override {
        // Escape and the close box are the Cancel command.
        if (m_impl) m_impl->self->OnCancel();
    }
    void accept() override {
        if (m_impl) m_impl->self->OnOK();
    }

    // Tab and Backtab from any control end here.
    bool focusNextPrevChild(bool next) override {
        if (!m_impl) return QDialog::focusNextPrevChild(next);
        m_impl->MoveTab(next, m_impl->IndexOf(QApplication::focusWidget()));
        return true;
    }

protected:
    // The arrows on a button, before the button moves the focus itself.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (m_impl && e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            const int key = k->key();
            if (plain &&
                (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
                m_impl->MoveInGroup(key == Qt::Key_Down || key == Qt::Key_Right,
                                    m_impl->IndexOf(static_cast<QWidget*>(watched)));
                return true;
            }
        }
        return QDialog::eventFilter(watched, e);
    }
    void showEvent(QShowEvent* e) override {
        // Its face colour until its first paint reaches the screen.
        nuvra_wnd::SetNativeBackground(this, palette().color(QPalette::Window));
        QDialog::showEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && m_impl && !HasDefaultButton()) {
            // With no default push button Enter is still the OK command.
            m_impl->self->OnOK();
            return;
        }
        QDialog::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        if (!m_impl) return;
        // The dialog's own surface needs painting only where no control
        // covers it; a control repainting itself is no paint of the dialog.
        QRegion own = e->region();
        for (const auto& c : m_impl->controls)
            if (c.widget && c.widget->isVisible() && !qobject_cast<QGroupBox*>(c.widget))
                own -= QRect(c.widget->mapTo(this, QPoint(0, 0)), c.widget->size());
        if (!own.isEmpty()) m_impl->QueuePaint(true);
    }

private:
    bool HasDefaultButton() const {
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isVisible() && (b->isDefault() || (b->autoDefault() && b->hasFocus()))) return true;
        return false;
    }
    CDialog::Impl* m_impl;
};

QFont CDialog::Impl::DialogFont() {
    EnsureBase();
    const DialogTemplate& t = self->m_template;
    if (QFont::substitutes(QStringLiteral("MS Sans Serif")).isEmpty())
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont f(ToQ(t.fontFace.empty() ? CString("MS Sans Serif") : t.fontFace));
    f.setStyleHint(QFont::SansSerif);
    // The layout is in whole base units, rounded from the stand-in face's
    // average width. Where that face runs wider than the rounded width, the
    // controls' texts are set a pixel smaller, so that labels sized for the
    // original face still hold their whole text.
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int px = std::max(1, emPixels);
    for (; px > 1; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(alphabet) <= baseX * 52) break;
    }
    f.setPixelSize(px);
    return f;
}

void CDialog::Impl::EnsureBase() {
    if (baseKnown) return;
    baseKnown = true;
    const DialogTemplate& t = self->m_template;
    QWidget* near = self->m_pParent ? self->m_pParent->GetWidget() : nuvra_wnd::DialogOwner();
    const int dpi = nuvra_wnd::DpiYOf(near);
    const int pt = t.fontPointSize > 0 ? t.fontPointSize : 8;
    emPixels = MulDiv(pt, dpi, 72);
    // Measured with the drawing surface's own text metrics, as the
    // platform's dialog manager measures the dialog font.
    CFont font;
    font.CreateFont(-emPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                    t.fontFace.empty() ? "MS Sans Serif" : t.fontFace.c_str());
    CDC dc;
    dc.SetDpiY(dpi);
    CFont* old = dc.SelectObject(&font);
    const CSize ext = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    dc.SelectObject(old);
    baseX = (ext.cx / 26 + 1) / 2;
    baseY = ext.cy;
    if (baseX <= 0) baseX = 1;
    if (baseY <= 0) baseY = 1;
}

void CDialog::Impl::Build() {
    Teardown();
    EnsureBase();
    nuvra_wnd::EnsureAccessibleInterfaces();
    const DialogTemplate& t = self->m_template;
    QWidget* parent = self->m_pParent && self->m_pParent->GetWidget() ? self->m_pParent->GetWidget()->window()
                                                                      : nuvra_wnd::DialogOwner();
    auto* d = new DialogWidget(this, parent);
    dlg = d;
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint);
    d->setWindowTitle(ToQ(t.title));
    d->setFont(DialogFont());
    const CRect client = self->MapDialogRect(0, 0, t.cx, t.cy);
    d->setFixedSize(client.Width(), client.Height());

    int group = 0;
    controls.reserve(t.controls.size());
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const DialogControl& c = t.controls[i];
        if (i == 0 || (c.style & CS_GROUP)) group = static_cast<int>(i);
        const CRect r = self->MapDialogRect(c.x, c.y, c.cx, c.cy);
        QWidget* w = MakeControlWidget(c, i, QRect(r.left, r.top, r.Width(), r.Height()), d);
        if (c.id >= 0) w->setObjectName(QString::number(c.id));
        if (!c.name.empty()) w->setAccessibleName(ToQ(c.name));
        controls.push_back(Control{&c, w, group});
        if (c.id >= 0 && !byId.count(c.id)) byId.emplace(c.id, controls.size() - 1);
    }
    for (const Control& c : controls)
        if (qobject_cast<QAbstractButton*>(c.widget)) c.widget->installEventFilter(d);
    // Assistive technology names a control by its label.
    for (const Control& c : controls)
        if (auto* label = qobject_cast<QLabel*>(c.widget); label && c.tmpl->labelFor >= 0)
            label->setBuddy(self->GetDlgItem(c.tmpl->labelFor));
    PutControlsInGroupBoxes();
    MakeTabSequence();
}

void CDialog::Impl::PutControlsInGroupBoxes() {
    // Assistive technology reads a group box's title as the context of what
    // it holds. The innermost box that a control's whole rectangle lies in
    // holds it; it stays where it stands.
    for (Control& c : controls) {
        if (qobject_cast<QGroupBox*>(c.widget)) continue;
        QWidget* box = nullptr;
        for (const Control& g : controls)
            if (qobject_cast<QGroupBox*>(g.widget) && g.widget->geometry().contains(c.widget->geometry()) &&
                (!box || box->geometry().contains(g.widget->geometry())))
                box = g.widget;
        if (!box) continue;
        const QRect at = c.widget->geometry().translated(-box->pos());
        const bool hidden = c.widget->isHidden();
        c.widget->setParent(box);
        c.widget->setGeometry(at);
        c.widget->setHidden(hidden);
        // Its controls take the pointer; the box itself still lets it through.
        box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    // The boxes are drawn behind everything, an outer one behind what it
    // encloses, and read from the top down.
    std::vector<QWidget*> boxes;
    for (const Control& c : controls)
        if (qobject_cast<QGroupBox*>(c.widget)) boxes.push_back(c.widget);
    const auto area = [](const QWidget* w) { return w->width() * w->height(); };
    std::stable_sort(boxes.begin(), boxes.end(), [&](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : area(a) > area(b);
    });
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) (*it)->lower();
}

void CDialog::Impl::MakeTabSequence() {
    tabSequence.clear();
    std::vector<bool> placed(controls.size(), false);
    const auto place = [&](std::size_t i) {
        if (placed[i]) return;
        placed[i] = true;
        tabSequence.push_back(i);
    };
    for (int id : self->m_template.tabOrder) {
        const auto it = byId.find(id);
        if (it == byId.end()) continue;
        const Control& named = controls[it->second];
        if (!IsRadio(named)) {
            place(it->second);
            continue;
        }
        // The whole radio group: Tab stops on one of its buttons.
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i].group == named.group && IsRadio(controls[i])) place(i);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) place(i);
}

QWidget* CDialog::Impl::MakeControlWidget(const DialogControl& c, std::size_t index, const QRect& geom,
                                          QWidget* d) {
    switch (c.kind) {
    case DialogControl::PushButton:
    case DialogControl::DefPushButton: return MakeButton(c, geom, d);
    case DialogControl::GroupBox: return MakeGroupBox(c, geom, d);
    case DialogControl::Static: return MakeStatic(c, geom, d);
    case DialogControl::Edit: return MakeEdit(c, geom, d);
    case DialogControl::AutoRadioButton: return MakeRadio(c, index, geom, d);
    case DialogControl::StaticBitmap: return MakeBitmap(c, geom, d);
    case DialogControl::StaticIcon: return MakeIcon(c, geom, d);
    case DialogControl::ComboDropDown: return MakeCombo(c, geom, d);
    }
    return MakeStatic(c, geom, d);
}

QWidget* CDialog::Impl::MakeButton(const DialogControl& c, const QRect& geom, QWidget* d) {
    auto* b = new QPushButton(ButtonText(c.text, c.style), d);
    b->setAutoDefault(true);
    b->setDefault(c.kind == DialogControl::DefPushButton);
    const int id = c.id;
    QObject::connect(b, &QPushButton::clicked, d, [this, id] {
        if (id == IDOK)
            self->OnOK();
        else if (id == IDCANCEL)
            self->OnCancel();
        else
            Notify(id, BN_CLICKED);
    });
    b->setGeometry(geom);
    return b;
}

QWidget* CDialog::Impl::MakeGroupBox(const DialogControl& c, const QRect& geom, QWidget* d) {
    auto* g = new GroupFrame(ButtonText(c.text, c.style), d);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    g->setGeometry(geom);
    return g;
}

QWidget* CDialog::Impl::MakeStatic(const DialogControl& c, const QRect& geom, QWidget* d) {
    auto* l = new QLabel(StaticText(c.text, c.style), d);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(((c.style & CS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    // A one-line label whose text the stand-in face makes wider than the
    // label would wrap into its clipped second line and lose words: set
    // that label smaller until the whole text shows.
    QFont lf = d->font();
    QFontMetrics lm(lf);
    const QString text = l->text();
    if (geom.height() < 2 * lm.height() && lm.horizontalAdvance(text) > geom.width()) {
        for (int px = lf.pixelSize(); px > 6; --px) {
            lf.setPixelSize(px);
            if (QFontMetrics(lf).horizontalAdvance(text) <= geom.width()) break;
        }
        l->setFont(lf);
        l->setWordWrap(false);
    }
    l->setGeometry(geom);
    return l;
}

QWidget* CDialog::Impl::MakeEdit(const DialogControl& c, const QRect& geom, QWidget* d) {
    if (c.style & CS_READONLY) {
        auto* p = new PictureBox(d, c.style);
        p->setGeometry(geom);
        p->SetText(ToQ(c.text));
        return p;
    }
    auto* e = new QLineEdit(ToQ(c.text), d);
    e->setFrame((c.style & CS_BORDER) != 0);
    e->setAlignment((c.style & CS_CENTER) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    const int id = c.id;
    QObject::connect(e, &QLineEdit::textChanged, d, [this, id] { Notify(id, EN_CHANGE); });
    e->setGeometry(geom);
    return e;
}

QWidget* CDialog::Impl::MakeRadio(const DialogControl& c, std::size_t index, const QRect& geom, QWidget* d) {
    auto* b = new AutoRadio(ButtonText(c.text, c.style), d);
    b->setAutoExclusive(false);  // "none checked" must be possible
    QObject::connect(b, &QAbstractButton::clicked, d, [this, index] {
        const Control& me = controls[index];
        for (const Control& other : controls)
            if (other.group == me.group && &other != &me && IsRadio(other))
                static_cast<QAbstractButton*>(other.widget)->setChecked(false);
        Notify(me.tmpl->id, BN_CLICKED);
    });
    b->setGeometry(geom);
    return b;
}

QWidget* CDialog::Impl::MakeBitmap(const DialogControl& c, const QRect& geom, QWidget* d) {
    auto* l = new QLabel(d);
    ResourceData res = FindBitmapResource(c.resourceId);
    // On a screen of twice the resolution, the picture drawn at twice the size.
    const bool twice = d->devicePixelRatioF() > 1 && FindDoubleSizeCompanion(res.data).data;
    if (twice) res = FindDoubleSizeCompanion(res.data);
    QImage img;
    DecodePackedDib(res.data, res.size, &img);
    if (img.isNull()) {
        l->setGeometry(geom);
        return l;
    }
    QPixmap pm = QPixmap::fromImage(img);
    if (twice) pm.setDevicePixelRatio(2);
    l->setPixmap(pm);
    // A bitmap static takes the size of its picture.
    l->setGeometry(QRect(geom.topLeft(), pm.deviceIndependentSize().toSize()));
    return l;
}

QWidget* CDialog::Impl::MakeIcon(const DialogControl& c, const QRect& geom, QWidget* d) {
    auto* l = new QLabel(d);
    const bool twice = d->devicePixelRatioF() > 1 && FindIconResource(c.resourceId, 64).data;
    const ResourceData res = FindIconResource(c.resourceId, twice ? 64 : 32);
    QPixmap pm;
    if (res.data && pm.loadFromData(res.data, static_cast<uint>(res.size), "PNG") && !pm.isNull()) {
        if (twice) pm.setDevicePixelRatio(2);
        l->setPixmap(pm);
        l->setGeometry(QRect(geom.topLeft(), pm.deviceIndependentSize().toSize()));
    } else {
        l->setGeometry(QRect(geom.topLeft(), QSize(32, 32)));
    }
    return l;
}

QWidget* CDialog::Impl::MakeCombo(const DialogControl& c, const QRect& geom, QWidget* d) {
    auto* cb = new QComboBox(d);
    cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setCompleter(nullptr);  // the field never completes what is typed
    cb->setMaxVisibleItems(std::max(1, static_cast<int>(c.items.size())));
    std::vector<CString> items = c.items;
    if (c.style & CS_SORT) std::sort(items.begin(), items.end());
    for (const CString& it : items) cb->addItem(ToQ(it));
    cb->setCurrentIndex(-1);
    cb->setEditText(ToQ(c.text));
    const int id = c.id;
    QObject::connect(cb, qOverload<int>(&QComboBox::activated), d, [this, id] { Notify(id, CBN_SELCHANGE); });
    QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, d, [this, id] { Notify(id, CBN_EDITCHANGE); });
    // The template's height includes the open list.
    cb->setGeometry(QRect(geom.topLeft(), QSize(geom.width(), cb->sizeHint().height())));
    return cb;
}

int CDialog::Impl::IndexOf(const QWidget* w) const {
    // The control itself, or the one a part of it belongs to (a combo
    // box's field), never the group box that holds it.
    for (; w; w = w->parentWidget())
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i].widget == w) return static_cast<int>(i);
    return -1;
}

bool CDialog::Impl::IsTabStop(std::size_t i) const {
    const Control& c = controls[i];
    if (!TakesFocus(c)) return false;
    if (!IsRadio(c)) return (c.tmpl->style & CS_TABSTOP) != 0;
    // A radio group is a stop when the template gives one of its buttons
    // the tab stop; Tab lands on its checked button, or on that one.
    std::size_t marked = controls.size(), checked = controls.size();
    for (std::size_t j = 0; j < controls.size(); ++j) {
        const Control& o = controls[j];
        if (o.group != c.group || !IsRadio(o) || !TakesFocus(o)) continue;
        if ((o.tmpl->style & CS_TABSTOP) && marked == controls.size()) marked = j;
        if (static_cast<QAbstractButton*>(o.widget)->isChecked() && checked == controls.size()) checked = j;
    }
    if (marked == controls.size()) return false;
    return i == (checked < controls.size() ? checked : marked);
}

void CDialog::Impl::MoveTab(bool forward, int from) {
    const int n = static_cast<int>(tabSequence.size());
    int at = -1;  // where from stands in the sequence
    for (int k = 0; from >= 0 && k < n; ++k)
        if (tabSequence[static_cast<std::size_t>(k)] == static_cast<std::size_t>(from)) at = k;
    for (int step = 1; step <= n; ++step) {
        const int k =
            at < 0 ? (forward ? step - 1 : n - step) : ((at + (forward ? step : -step)) % n + n) % n;
        const std::size_t i = tabSequence[static_cast<std::size_t>(k)];
        if (!IsTabStop(i)) continue;
        // An edit reached by Tab has its whole text selected.
        controls[i].widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

void CDialog::Impl::MoveInGroup(bool forward, int from) {
    if (from < 0) return;
    const int group = controls[static_cast<std::size_t>(from)].group;
    int first = from, last = from;
    while (first > 0 && controls[static_cast<std::size_t>(first - 1)].group == group) --first;
    while (last + 1 < static_cast<int>(controls.size()) &&
           controls[static_cast<std::size_t>(last + 1)].group == group)
        ++last;
    const int size = last - first + 1;
    for (int step = 1; step < size; ++step) {
        const int i = first + ((from - first + (forward ? step : -step)) % size + size) % size;
        Control& c = controls[static_cast<std::size_t>(i)];
        if (!TakesFocus(c)) continue;
        c.widget->setFocus(Qt::TabFocusReason);
        auto* radio = IsRadio(c) ? static_cast<QAbstractButton*>(c.widget) : nullptr;
        if (radio && !radio->isChecked()) radio->click();
        return;
    }
}

void CDialog::Impl::Teardown() {
    dcs.clear();
    scratch.clear();
    controls.clear();
    tabSequence.clear();
    byId.clear();
    systemPaintQueued = false;
    if (DialogWidget* d = dlg.data()) {
        d->Detach();
        dlg = nullptr;
        delete d;
    }
}

void CDialog::Impl::Notify(int id, UINT code) {
    if (id < 0 || self->IsExchanging()) return;
    self->OnNotify(id, code);
}

void CDialog::Impl::QueuePaint(bool system) {
    if (!dlg) return;
    if (system) {
        if (systemPaintQueued) return;
        systemPaintQueued = true;
    }
    // Run from the event loop like a posted message, never inside Qt's own
    // painting: the handler repaints controls.
    QMetaObject::invokeMethod(
        dlg.data(),
        [this, system] {
            if (system) systemPaintQueued = false;
            self->OnPaint();
        },
        Qt::QueuedConnection);
}

CDialog::CDialog(const DialogTemplate& tmpl, CWnd* pParent)
    : m_template(tmpl), m_pParent(pParent), m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->self = this;
}

CDialog::~CDialog() { m_pImpl->Teardown(); }

int CDialog::DoModal() {
    m_pImpl->Build();
    m_pImpl->ended = false;
    m_pImpl->result = IDCANCEL;
    if (OnInitDialog()) m_pImpl->FocusFirst();
    int result = m_pImpl->result;
    if (!m_pImpl->ended && m_pImpl->dlg) {
        const int r = m_pImpl->dlg->exec();
        result = m_pImpl->ended ? m_pImpl->result : (r == IDOK ? IDOK : IDCANCEL);
    }
    m_pImpl->Teardown();
    return result;
}

BOOL CDialog::Create() {
    m_pImpl->Build();
    m_pImpl->ended = false;
    if (OnInitDialog()) m_pImpl->FocusFirst();
    if (m_pImpl->dlg && !m_pImpl->ended) m_pImpl->dlg->show();
    return TRUE;
}

void CDialog::DestroyWindow() { m_pImpl->Teardown(); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnNotify(int, UINT) {}

void CDialog::OnPaint() {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    if (!m_pImpl->dlg) return FALSE;
    ++m_nExchanging;
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    --m_nExchanging;
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    m_pImpl->ended = true;
    m_pImpl->result = nResult;
    if (DialogWidget* d = m_pImpl->dlg.data()) {
        if (d->isModal() || d->isVisible()) d->QDialog::done(nResult);
    }
}

void CDialog::PostPaintMessage() { m_pImpl->QueuePaint(false); }

QWidget* CDialog::GetDlgItem(int nID) const {
    const auto* c = m_pImpl->Find(nID);
    return c ? c->widget : nullptr;
}

CDC* CDialog::GetControlDC(int nID) {
    auto* c = m_pImpl->Find(nID);
    if (!c) return nullptr;
    QWidget* near = m_pImpl->dlg.data();
    QImage* target;
    if (auto* box = dynamic_cast<PictureBox*>(c->widget)) {
        target = box->Picture();
    } else {
        // Controls that show no picture: what is drawn goes nowhere.
        m_pImpl->scratch.push_back(
            std::make_unique<QImage>(c->widget->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32));
        target = m_pImpl->scratch.back().get();
        target->fill(Qt::white);
    }
    m_pImpl->dcs.push_back(
        std::make_unique<ControlDC>(target, nuvra_wnd::DpiYOf(near), nuvra_wnd::ScreenSizeOf(near)));
    if (auto* box = dynamic_cast<PictureBox*>(c->widget)) m_pImpl->dcs.back()->SetDeviceScale(box->Scale());
    return m_pImpl->dcs.back().get();
}

void CDialog::ReleaseControlDC(int nID, CDC* pDC) {
    auto& dcs = m_pImpl->dcs;
    for (auto it = dcs.begin(); it != dcs.end(); ++it) {
        if (it->get() == pDC) {
            dcs.erase(it);
            break;
        }
    }
    if (auto* c = m_pImpl->Find(nID)) c->widget->update();
}

void CDialog::RedrawControl(int nID) {
    auto* c = m_pImpl->Find(nID);
    if (!c) return;
    if (auto* box = dynamic_cast<PictureBox*>(c->widget)) box->Erase();
    c->widget->repaint();
}

CRect CDialog::GetControlClientRect(int nID) const {
    const auto* c = m_pImpl->Find(nID);
    if (!c) return {};
    if (auto* box = dynamic_cast<PictureBox*>(c->widget)) {
        const QSize s = box->contentsRect().size();
        return CRect(0, 0, s.width(), s.height());
    }
    return CRect(0, 0, c->widget->width(), c->widget->height());
}

void CDialog::SetControlDescription(int nID, const CString& text) {
    if (auto* c = m_pImpl->Find(nID); c && c->widget->accessibleDescription() != ToQ(text))
        c->widget->setAccessibleDescription(ToQ(text));
}

QDialog* CDialog::GetQDialog() const { return m_pImpl->dlg.data(); }

CRect CDialog::MapDialogRect(int x, int y, int cx, int cy) const {
    m_pImpl->EnsureBase();
    const int bx = m_pImpl->baseX, by = m_pImpl->baseY;
    const int l = MulDiv(x, bx, 4), t = MulDiv(y, by, 8);
    return CRect(l, t, l + MulDiv(cx, bx, 4), t + MulDiv(cy, by, 8));
}

CSize CDialog::BaseUnits() const {
    m_pImpl->EnsureBase();
    return {m_pImpl->baseX, m_pImpl->baseY};
}

// Data exchange

namespace {

QWidget* ControlFor(CDataExchange* pDX, int nIDC) {
    return pDX && pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    QWidget* w = ControlFor(pDX, nIDC);
    if (!w) return;
    const bool save = pDX->m_bSaveAndValidate;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (save)
            value = FromQ(e->text());
        else
            e->setText(ToQ(value));
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (save)
            value = FromQ(cb->currentText());
        else
            cb->setEditText(ToQ(value));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (save)
            value = FromQ(l->text());
        else
            l->setText(ToQ(value));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (save)
            value = FromQ(b->text());
        else
            b->setText(ToQ(value));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (save)
            value = FromQ(g->title());
        else
            g->setTitle(ToQ(value));
    } else if (auto* p = dynamic_cast<PictureBox*>(w)) {
        if (save)
            value = FromQ(p->Text());
        else
            p->SetText(ToQ(value));
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    if (!pDX || !pDX->m_pDlgWnd) return;
    CDialog::Impl& d = *pDX->m_pDlgWnd->m_pImpl;
    auto it = d.byId.find(nIDC);
    if (it == d.byId.end()) return;
    const std::size_t first = it->second;
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The group runs to the next control that starts a group.
    for (std::size_t i = first; i < d.controls.size(); ++i) {
        const auto& c = d.controls[i];
        if (i > first && (c.tmpl->style & CS_GROUP)) break;
        if (c.tmpl->kind != DialogControl::AutoRadioButton) continue;
        auto* b = static_cast<QAbstractButton*>(c.widget);
        if (pDX->m_bSaveAndValidate) {
            if (b->isChecked() && value < 0) value = index;
        } else {
            b->setChecked(index == value);
        }
        ++index;
    }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    auto* cb = qobject_cast<QComboBox*>(ControlFor(pDX, nIDC));
    if (!cb) return;
    if (pDX->m_bSaveAndValidate) {
        value = FromQ(cb->currentText());
        return;
    }
    // The first entry that begins with the value (letters in either case).
    const QString v = ToQ(value);
    int found = -1;
    for (int i = 0; i < cb->count(); ++i) {
        if (cb->itemText(i).startsWith(v, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        cb->setCurrentIndex(found);
        cb->setEditText(cb->itemText(found));
    } else {
        cb->setCurrentIndex(-1);
        cb->setEditText(v);
    }
}
