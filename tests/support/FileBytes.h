// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files as bytes, for tests that write what they read back.
#pragma once

#include "platform/wintypes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
              qint64(bytes.size()));
}

// A file of these bytes, its directory made first; false when it cannot be.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline std::vector<BYTE> ReadBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return std::vector<BYTE>(all.begin(), all.end());
}

// A whole file; a text no test writes when it cannot be read, so that a
// missing file never equals an expected empty one.
inline QByteArray ReadContents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Text as Windows Notepad saves it as "Unicode": UTF-16, little-endian,
// after its byte-order mark.
inline std::string Utf16WithBom(const QString& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text.toStdU16String()) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
