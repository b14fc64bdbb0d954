// SPDX-License-Identifier: GPL-3.0-or-later
// The parts a window describes, served through Qt's accessibility
// interfaces: the window's widget gets an interface whose children are the
// parts, plus one announcement object; on Linux Qt's bridge hands them to
// AT-SPI.
#include "platform/accessible.h"

#include "platform/wnd.h"
#include "platform/wndinternal.h"

#include <QAccessible>
#include <QRadioButton>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace {

// The text is read as UTF-8, so an offset into a CString counts bytes while one into the result
// counts UTF-16 units.
QString ToQ(const CString& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A part as assistive technology last heard of it.
struct Seen {
    AccessiblePart part;
    bool outside = false;  // wholly outside the window
};

struct Exposed {
    CWnd* wnd = nullptr;
    QString name;
    IAccessibleParts* parts = nullptr;
    std::vector<Seen> seen;
    QString announcement;
};

// Keyed by the widget's address. The entry has to go when the widget does, or a later object at
// the same address would inherit it.
std::map<const QObject*, Exposed>& Registry() {
    static std::map<const QObject*, Exposed> registry;
    return registry;
}

// The pointer stays good while other widgets are added, as a std::map does not move its entries,
// and ends with the widget's own entry.
Exposed* Find(const QObject* o) {
    auto it = Registry().find(o);
    return it == Registry().end() ? nullptr : &it->second;
}

// Asks the owner afresh on each call and returns a copy. The list may therefore be shorter or
// longer than at the previous call, and callers have to check their index against it.
std::vector<AccessiblePart> PartsOf(const QObject* o) {
    const Exposed* e = o ? Find(o) : nullptr;
    return e && e->parts ? e->parts->GetAccessibleParts() : std::vector<AccessiblePart>{};
}

// Parts are described in the window's own coordinates, which a window
// fitted to its client area shows scaled: where w shows the part's r.
QRect ToClient(const QWidget* w, CRect r) {
    if (const Exposed* e = Find(w); e && e->wnd) r = e->wnd->SceneToClient(r);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QRect ToScreen(const QWidget* w, CRect r) {
    if (!w || r.IsRectEmpty()) return QRect();
    const QRect client = ToClient(w, r);
    return QRect(w->mapToGlobal(client.topLeft()), client.size());
}

// The native window belongs to the top-level widget and is null until that window has been
// created.
QWindow* WindowOf(const QWidget* w) { return w && w->window() ? w->window()->windowHandle() : nullptr; }

// A part drawn where the window shows nothing of it, say a crank beyond
// the edge of a small window, is not on the screen.
bool OutsideWindow(const QWidget* w, CRect r) {
    return w && !r.IsRectEmpty() && !ToClient(w, r).intersects(w->rect());
}

std::vector<Seen> SeenNow(const QWidget* w, const Exposed& e) {
    std::vector<Seen> seen;
    if (!e.parts) return seen;
    for (AccessiblePart& p : e.parts->GetAccessibleParts()) {
        const bool outside = OutsideWindow(w, p.rect);
        seen.push_back({std::move(p), outside});
    }
    return seen;
}

// A child of the owner's widget with no object of its own and no children.
class DrawnInterface : public QAccessibleInterface {
public:
    explicit DrawnInterface(QWidget* owner) : m_owner(owner) {}

    // With no object behind it, Qt cannot tie the interface's life to one; SceneInterface deletes
    // it by its id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return WindowOf(m_owner); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Becomes null when the widget is destroyed, so an interface that is still held then answers
    // with empty values.
    QPointer<QWidget> m_owner;
};

// A part of the owner's drawing: it reads the owner's description whenever
// asked.
class PartInterface final : public DrawnInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTextInterface {
public:
    // The part is known by its position alone. If the owner reorders its list, the same interface
    // describes whatever now stands at that index.
    PartInterface(QWidget* owner, int index) : DrawnInterface(owner), m_index(index) {}

    bool isValid() const override { return Part().has_value(); }

    QString text(QAccessible::Text t) const override {
        const auto p = Part();
        if (!p) return {};
        if (t == QAccessible::Name) return ToQ(p->name);
        if (t == QAccessible::Value) return ToQ(p->text);
        return {};
    }
    QRect rect() const override {
        const auto p = Part();
        return p ? ToScreen(m_owner, p->rect) : QRect();
    }
    QAccessible::Role role() const override {
        const auto p = Part();
        if (!p) return QAccessible::NoRole;
        switch (p->role) {
        case AccessiblePart::EditableText: return QAccessible::EditableText;
        case AccessiblePart::Button: return QAccessible::Button;
        case AccessiblePart::StaticText: break;
        }
        return QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto p = Part();
        if (!p) {
            s.invalid = true;
            return s;
        }
        if (p->rect.IsRectEmpty())
            s.invisible = true;
        else if (OutsideWindow(m_owner, p->rect))
            s.offscreen = true;
        if (p->role == AccessiblePart::EditableText && p->typing) {
            s.editable = true;
            s.focusable = true;
        } else if (p->role != AccessiblePart::Button) {
            s.readOnly = true;
        }
        // An action that waits for a turn to end cannot be had now.
        s.disabled = p->waits;
        s.focused = p->focused;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::ActionInterface) {
            const auto p = Part();
            if (p && !p->action.empty()) return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // Action: the part's one action is the standard press.
    QStringList actionNames() const override {
        const auto p = Part();
        return p && !p->action.empty() ? QStringList{pressAction()} : QStringList{};
    }
    // The standard press name stays the key, while the user hears the owner's own wording for it.
    QString localizedActionName(const QString& name) const override {
        const auto p = Part();
        if (p && name == pressAction() && !p->action.empty()) return ToQ(p->action);
        return QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override {
        return localizedActionName(name);
    }
    void doAction(const QString& name) override {
        // The part is looked up again because the list may have shrunk since the action was
        // offered.
        if (name != pressAction() || !Part()) return;
        if (Exposed* e = Find(m_owner.data()); e && e->parts) e->parts->DoAccessibleAction(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Text: read only, no selection.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The description's caret counts bytes, and Qt wants UTF-16 units, so the text before the
    // caret is converted and measured. With "é1" and caret 3 the result is 2, as the accented
    // letter takes two bytes. No caret gives 0.
    int cursorPosition() const override {
        const auto p = Part();
        if (!p || p->caret < 0) return 0;
        return static_cast<int>(ToQ(p->text.substr(0, static_cast<std::size_t>(p->caret))).size());
    }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString t = Text();
        const int n = static_cast<int>(t.size());
        // A negative or too large end means the end of the text, and the start is then held
        // between 0 and that end. For "12,5" the offsets 1 and -1 give "2,5", while 3 and 2 give
        // an empty text.
        if (endOffset < 0 || endOffset > n) endOffset = n;
        startOffset = std::clamp(startOffset, 0, endOffset);
        return t.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    QRect characterRect(int offset) const override {
        const auto p = Part();
        if (!p) return {};
        // Magnifiers follow the caret where there is one; otherwise the
        // text stands somewhere in the part.
        if (p->caret >= 0 && offset == cursorPosition() && !p->caretRect.IsRectEmpty())
            return ToScreen(m_owner, p->caretRect);
        return ToScreen(m_owner, p->rect);
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The text is one run without attributes, so the range covers all of it whatever offset is
    // asked for.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    std::optional<AccessiblePart> Part() const {
        std::vector<AccessiblePart> parts = PartsOf(m_owner.data());
        if (m_index < 0 || m_index >= static_cast<int>(parts.size())) return std::nullopt;
        // Moves the entry out of the local copy, so the owner's description is not touched.
        return std::move(parts[static_cast<std::size_t>(m_index)]);
    }
    QString Text() const {
        const auto p = Part();
        return p ? ToQ(p->text) : QString();
    }

    int m_index;
};

// What the window last announced, as the name of a notification: before Qt
// had an announcement event, assistive technology heard of it this way.
class AnnouncerInterface final : public DrawnInterface {
public:
    using DrawnInterface::DrawnInterface;

    bool isValid() const override { return m_owner && Find(m_owner.data()); }
    QString text(QAccessible::Text t) const override {
        const Exposed* e = m_owner ? Find(m_owner.data()) : nullptr;
        return e && (t == QAccessible::Name || t == QAccessible::Value) ? e->announcement : QString();
    }
    QRect rect() const override { return {}; }
    // A notification that shows is what Orca reads out unasked.
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = text(QAccessible::Name).isEmpty();
        return s;
    }
};

// The window's widget: its children are the parts, then the announcer.
class SceneInterface final : public QAccessibleWidget {
public:
    explicit SceneInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Canvas) {}
    // Qt keeps the children under their ids and has no object whose end would remove them, so they
    // have to be deleted here.
    ~SceneInterface() override {
        for (const auto& [key, id] : m_children) QAccessible::deleteAccessibleInterface(id);
    }

    // The announcer counts even when there are no parts.
    int childCount() const override { return PartCount() + 1; }
    // With three parts, indexes 0 to 2 are parts and 3 is the announcer. A fourth part moves the
    // announcer to index 4, but its key stays -1, so it remains the same object.
    QAccessibleInterface* child(int index) const override {
        const int n = PartCount();
        if (index < 0 || index > n) return nullptr;
        return Child(index == n ? kAnnouncer : index);
    }
    // Comparing pointers works because Child hands out the same object for the same key.
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (child(i) == c) return i;
        return -1;
    }
    // Where parts overlap, the first in the owner's list wins. The announcer has no rectangle and
    // is not searched.
    QAccessibleInterface* childAt(int x, int y) const override {
        const std::vector<AccessiblePart> parts = PartsOf(object());
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (ToScreen(widget(), parts[i].rect).contains(x, y)) return Child(static_cast<int>(i));
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const std::vector<AccessiblePart> parts = PartsOf(object());
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].focused) return Child(static_cast<int>(i));
        return nullptr;
    }
    // An accessible name set on the widget itself takes precedence over the name given at
    // registration.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const Exposed* e = Find(object())) return e->name;
        return QAccessibleWidget::text(t);
    }

    QAccessibleInterface* Announcer() const { return Child(kAnnouncer); }

private:
    static constexpr int kAnnouncer = -1;

    int PartCount() const { return static_cast<int>(PartsOf(object()).size()); }
    // Made on first use and kept for the widget's life, so that assistive
    // technology sees the same object each time.
    QAccessibleInterface* Child(int key) const {
        // If Qt no longer knows the stored id, the lookup gives null; a new interface is then made
        // and its id replaces the old one.
        auto it = m_children.find(key);
        if (it != m_children.end())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second)) return iface;
        QAccessibleInterface* iface =
            key == kAnnouncer ? static_cast<QAccessibleInterface*>(new AnnouncerInterface(widget()))
                              : new PartInterface(widget(), key);
        // Registering hands the interface to Qt's cache; from here on it must be deleted by id and
        // not directly.
        m_children[key] = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }

    mutable std::map<int, QAccessible::Id> m_children;
};

// A radio button that lets its whole group stand unchecked, which Qt's own
// interface would present as a check box.
class RadioInterface final : public QAccessibleWidget {
public:
    explicit RadioInterface(QRadioButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        QString str = QAccessibleWidget::text(t);
        // The ampersand marks the shortcut letter and is not meant to be read out.
        if (t == QAccessible::Name && str.isEmpty()) str = Button()->text().remove(u'&');
        return str;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // A click takes the same path as the mouse, so the button's signals fire, and a disabled
    // button ignores it.
    void doAction(const QString& name) override {
        if (name == pressAction())
            Button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QRadioButton* Button() const { return static_cast<QRadioButton*>(widget()); }
};

QAccessibleInterface* Factory(const QString& key, QObject* o) {
    if (!o || !o->isWidgetType()) return nullptr;
    if (Exposed* e = Find(o)) {
        // Changes are told from what assistive technology can first have seen.
        e->seen = SeenNow(static_cast<QWidget*>(o), *e);
        return new SceneInterface(static_cast<QWidget*>(o));
    }
    if (key == QLatin1String("QRadioButton"))
        if (auto* b = qobject_cast<QRadioButton*>(o); b && !b->autoExclusive()) return new RadioInterface(b);
    return nullptr;
}

void Send(QAccessibleEvent* event) { QAccessible::updateAccessibility(event); }

// A change of the states that mark sets, told in an event of its own.
void TellState(QAccessibleInterface* part, void (*mark)(QAccessible::State&)) {
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent ev(part, changed);
    Send(&ev);
}

// What was typed or rubbed out, as the text between what the old and the
// new text share at their start and at their end, so that a screen reader
// echoes just that.
void TellText(QAccessibleInterface* part, const QString& before, const QString& now) {
    qsizetype head = 0;
    while (head < before.size() && head < now.size() && before[head] == now[head]) ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    const int at = static_cast<int>(head);
    if (const QString gone = before.mid(head, before.size() - head - tail); !gone.isEmpty()) {
        QAccessibleTextRemoveEvent ev(part, at, gone);
        Send(&ev);
    }
    if (const QString added = now.mid(head, now.size() - head - tail); !added.isEmpty()) {
        QAccessibleTextInsertEvent ev(part, at, added);
        Send(&ev);
    }
}

// Tells what changed between two descriptions of one part.
void TellChanges(QAccessibleInterface* part, const Seen& before, const Seen& now) {
    const AccessiblePart& was = before.part;
    const AccessiblePart& is = now.part;
    if (was.name != is.name) {
        QAccessibleEvent ev(part, QAccessible::NameChanged);
        Send(&ev);
    }
    if (was.text != is.text) TellText(part, ToQ(was.text), ToQ(is.text));
    if (is.caret >= 0 && (was.caret != is.caret || was.text != is.text)) {
        QAccessibleTextCursorEvent ev(part,
                                      part->textInterface() ? part->textInterface()->cursorPosition() : 0);
        Send(&ev);
    }
    if (was.typing != is.typing)
        TellState(part, [](QAccessible::State& s) { s.editable = s.readOnly = true; });
    if (was.waits != is.waits) TellState(part, [](QAccessible::State& s) { s.disabled = true; });
    if (before.outside != now.outside) {
        // Qt tells a part that comes into or goes out of view as shown or
        // hidden, not by its offscreen state.
        QAccessibleEvent ev(part, now.outside ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        Send(&ev);
    }
    if (was.focused != is.focused) {
        TellState(part, [](QAccessible::State& s) { s.focused = true; });
        if (is.focused) {
            QAccessibleEvent focus(part, QAccessible::Focus);
            Send(&focus);
        }
    }
}

void TellChangesOf(QWidget* w) {
    Exposed* e = w && QAccessible::isActive() ? Find(w) : nullptr;
    if (!e || !e->parts) return;
    QAccessibleInterface* scene = QAccessible::queryAccessibleInterface(w);
    if (!scene) return;
    std::vector<Seen> now = SeenNow(w, *e);
    const std::vector<Seen> before = std::exchange(e->seen, now);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (QAccessibleInterface* part = scene->child(static_cast<int>(i)))
            TellChanges(part, i < before.size() ? before[i] : Seen{}, now[i]);
    }
    // The keyboard focus goes back from a part to the window itself.
    const auto focused = [](const Seen& s) { return s.part.focused; };
    if (w->hasFocus() && std::any_of(before.begin(), before.end(), focused) &&
        std::none_of(now.begin(), now.end(), focused)) {
        QAccessibleEvent ev(w, QAccessible::Focus);
        Send(&ev);
    }
}

// A window that grows or shrinks shows more or fewer of its parts.
class ResizeWatch final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* event) override {
        if (event->type() == QEvent::Resize) TellChangesOf(static_cast<QWidget*>(o));
        return false;
    }
};

}  // namespace

void nuvra_wnd::EnsureAccessibleInterfaces() {
    // The static runs the installation once, however often this is called. The comma expression
    // supplies a value, as installFactory returns none.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

void ExposeAccessibleParts(CWnd* pWnd, const CString& name, IAccessibleParts* pParts) {
    QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
    if (!w) return;
    nuvra_wnd::EnsureAccessibleInterfaces();
    auto [it, fresh] = Registry().try_emplace(w);
    it->second.wnd = pParts ? pWnd : nullptr;
    it->second.name = ToQ(name);
    it->second.parts = pParts;
    if (fresh) {
        QObject::connect(w, &QObject::destroyed, [w] { Registry().erase(w); });
        w->installEventFilter(new ResizeWatch(w));
    }
}

void NotifyAccessibleChange(CWnd* pWnd) { TellChangesOf(pWnd ? pWnd->GetWidget() : nullptr); }

void AnnounceAccessible(CWnd* pWnd, const CString& text) {
    QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
    Exposed* e = w ? Find(w) : nullptr;
    if (!e) return;
    e->announcement = ToQ(text);
    if (!QAccessible::isActive()) return;
    auto* scene = dynamic_cast<SceneInterface*>(QAccessible::queryAccessibleInterface(w));
    if (!scene) return;
    QAccessibleInterface* announcer = scene->Announcer();
    QAccessibleEvent named(announcer, QAccessible::NameChanged);
    Send(&named);
    // Read out once: by the announcement where Qt has one, else by the
    // notification showing.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent said(w, e->announcement);
    Send(&said);
#else
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    Send(&shown);
#endif
}
