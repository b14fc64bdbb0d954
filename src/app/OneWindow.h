// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user: a second start hands its file to the window that
// runs already, which imports it and comes to the front. Between starts
// the hand-over goes through a local socket in the user's private runtime
// directory; the desktop reaches the window through the session bus
// (org.freedesktop.Application, the menu entry being D-Bus activatable).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>

// The user's runtime directory when a socket may live there: a directory
// of the user's own (not a link) that nobody else may enter. Empty when
// there is none: every start then opens its own window.
std::string PrivateRuntimeDir();
// Where the running window listens, below that directory; empty without one.
std::string OneWindowSocketPath();

// In the second start, before Qt is set up: hands the file (empty: none)
// and the desktop's activation token to the running window. True once that
// window has taken them; false when none answers in time, the start then
// going on with a window of its own.
bool HandOffToRunningWindow(const std::string& file);

// What a start or the desktop asks of the running window: the file to
// import (empty for none) and the token that lets it come to the front.
// It is called before the asker has its answer: it must not wait on the
// user (a box is shown later).
using OtherStartHandler = std::function<void(const QString& file, const QString& activationToken)>;

// The running window's side: the socket, and the session-bus name with its
// org.freedesktop.Application object when there is a session bus.
class COneWindowServer : public QObject {
public:
    explicit COneWindowServer(OtherStartHandler handler, QObject* parent = nullptr);
    ~COneWindowServer() override;
    // Listens; false when another window of the user holds the socket.
    bool Start();

    static constexpr const char* kBusName = "org.nuvra.Nuvra";
    static constexpr const char* kObjectPath = "/org/nuvra/Nuvra";

private:
    void Accept();
    void StartOnBus();

    OtherStartHandler m_handler;
    int m_fd = -1;
    std::string m_path;
    unsigned long m_inode = 0;
};

// org.freedesktop.Application on the session bus, as desktops call it.
class CApplicationBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit CApplicationBusObject(OtherStartHandler handler, QObject* parent)
        : QObject(parent), m_handler(std::move(handler)) {}

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    OtherStartHandler m_handler;
};
