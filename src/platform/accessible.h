// SPDX-License-Identifier: GPL-3.0-or-later
// Assistive technology for windows that draw their parts themselves: the
// window describes each part as plain data, and the platform serves that
// description to screen readers, magnifiers and switch devices, performs
// their actions and passes on what changed.
#pragma once

#include "platform/geometry.h"
#include "platform/wintypes.h"

#include <vector>

class CWnd;

struct AccessiblePart {
    enum Role { StaticText, EditableText, Button };
    CString name;  // what the part is called
    Role role = StaticText;
    CRect rect;  // where it is drawn, client coordinates; empty: not drawn
    CString text;  // what it reads
    int caret = -1;  // caret position in text while it is typed into, else -1
    CRect caretRect;  // where that caret is drawn
    CString action;  // what its one action does, in words; empty: no action
    bool waits = false;  // its action would do nothing now, and comes to it later
    bool typing = false;  // an editable text being typed into, else read only
    bool focused = false;
};

// What a window tells about the parts it draws.
class IAccessibleParts {
public:
    virtual std::vector<AccessiblePart> GetAccessibleParts() const = 0;
    // The action of one part, asked for by assistive technology.
    virtual void DoAccessibleAction(int nPart) = 0;

protected:
    ~IAccessibleParts() = default;
};

// Serves the parts of pParts as the children of the window, itself called
// name. A null pParts withdraws them: a window does so before it goes.
void ExposeAccessibleParts(CWnd* pWnd, const CString& name, IAccessibleParts* pParts);
// Tells assistive technology what changed in the parts since it last
// looked: names, texts, carets and focus. Nothing to do while none listens.
void NotifyAccessibleChange(CWnd* pWnd);
// Something to be read out now: by Qt's announcement where the Qt version
// has one, else by the window's notification object, which shows anew.
void AnnounceAccessible(CWnd* pWnd, const CString& text);
