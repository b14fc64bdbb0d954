// SPDX-License-Identifier: GPL-3.0-or-later
// The document: it holds nothing but its name.
#pragma once

#include "platform/wintypes.h"

#include <QString>

class CArchive;

class CNuvraDoc {
public:
    // Name shown for a document that has no file.
    static QString UntitledName() { return QStringLiteral("Sans titre"); }

    // A fresh, untitled document.
    BOOL OnNewDocument();
    // The document has no content: storing or loading does nothing.
    void Serialize(CArchive& ar);

    QString GetPathName() const { return m_strPathName; }
    // The name the title bar shows: the file's name, or the untitled name.
    QString GetTitle() const;

private:
    QString m_strPathName;
};
