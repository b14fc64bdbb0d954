// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NuvraDoc.h"

#include "platform/file.h"

#include <QFileInfo>

// The document's whole state is one path: a new document empties it, and the title is then the
// untitled name instead of the path's last component.
BOOL CNuvraDoc::OnNewDocument() {
    m_strPathName.clear();
    return TRUE;
}

void CNuvraDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // nothing to store
    } else {
        // nothing to load
    }
}

QString CNuvraDoc::GetTitle() const {
    return m_strPathName.isEmpty() ? UntitledName() : QFileInfo(m_strPathName).fileName();
}
