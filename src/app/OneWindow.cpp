// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OneWindow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A request is three texts, each ending in a zero byte: the mark, the file
// (an absolute path, or empty) and the activation token (or empty). The
// window answers "ok" once it has taken them.
constexpr char kMark[] = "nuvra-1";
constexpr std::size_t kMaxRequest = 64 * 1024;
constexpr int kAnswerTimeoutMs = 5000;
constexpr const char* kSocketName = "/org.nuvra.Nuvra";

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A connected socket to the path, or -1.
int ConnectTo(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(path, &address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kAnswerTimeoutMs) <= 0) return false;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string AbsolutePath(const std::string& file) {
    if (file.empty() || file.front() == '/') return file;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return file;
    return std::string(cwd) + "/" + file;
}

// What the desktop gave this start to bring a window to the front.
std::string ActivationToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* token = std::getenv(name); token && *token) return token;
    return {};
}

QString TokenOf(const QVariantMap& platformData) {
    for (const char* key : {"activation-token", "desktop-startup-id"})
        if (const QString token = platformData.value(QLatin1String(key)).toString(); !token.isEmpty())
            return token;
    return {};
}

// One second start talking to the window: its request read without
// blocking, answered, then handed to the window.
class Connection final : public QObject {
public:
    Connection(int fd, OtherStartHandler handler, QObject* parent)
        : QObject(parent),
          m_fd(fd),
          m_handler(std::move(handler)),
          m_notifier(fd, QSocketNotifier::Read, this) {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
        // A start that says nothing in time is let go.
        QTimer::singleShot(kAnswerTimeoutMs, this, [this] { Close(); });
    }
    ~Connection() override {
        if (m_fd >= 0) ::close(m_fd);
    }

private:
    void Read() {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0 || m_request.size() + static_cast<std::size_t>(n) > kMaxRequest) return Close();
            m_request.append(chunk, static_cast<std::size_t>(n));
            if (std::count(m_request.begin(), m_request.end(), '\0') >= 3) return Answer();
        }
    }
    void Answer() {
        const std::size_t afterMark = m_request.find('\0') + 1;
        const std::size_t afterFile = m_request.find('\0', afterMark) + 1;
        if (m_request.compare(0, afterMark, kMark, sizeof kMark) != 0) return Close();
        const QString file = QString::fromLocal8Bit(m_request.substr(afterMark, afterFile - 1 - afterMark));
        const QString token =
            QString::fromUtf8(m_request.substr(afterFile, m_request.find('\0', afterFile) - afterFile));
        // The window takes the file before the start has its answer; the
        // handler shows no box meanwhile, so the start never waits on one.
        m_handler(file, token);
        (void)SendAll(m_fd, "ok\n");
        Close();
    }
    void Close() {
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    OtherStartHandler m_handler;
    QSocketNotifier m_notifier;
    std::string m_request;
};

}  // namespace

std::string PrivateRuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return {};
    struct stat st {};
    // Another user's directory, or one others may enter, could hold a socket
    // that is not this user's window.
    if (::lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

std::string OneWindowSocketPath() {
    const std::string dir = PrivateRuntimeDir();
    return dir.empty() ? std::string() : dir + kSocketName;
}

bool HandOffToRunningWindow(const std::string& file) {
    const int fd = ConnectTo(OneWindowSocketPath());
    if (fd < 0) return false;
    std::string request(kMark, sizeof kMark);
    request += AbsolutePath(file);
    request += '\0';
    request += ActivationToken();
    request += '\0';
    bool taken = false;
    if (SendAll(fd, request)) {
        pollfd p{fd, POLLIN, 0};
        char answer[3] = {};
        taken = ::poll(&p, 1, kAnswerTimeoutMs) > 0 && ::recv(fd, answer, 2, 0) == 2 &&
                std::memcmp(answer, "ok", 2) == 0;
    }
    ::close(fd);
    return taken;
}

COneWindowServer::COneWindowServer(OtherStartHandler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {}

COneWindowServer::~COneWindowServer() {
    if (m_fd < 0) return;
    ::close(m_fd);
    // Only the socket this window made: a later window may have replaced it.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode) ::unlink(m_path.c_str());
}

bool COneWindowServer::Start() {
    m_path = OneWindowSocketPath();
    sockaddr_un address;
    if (m_path.empty() || !FillAddress(m_path, &address)) {
        StartOnBus();
        return true;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto bind = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    bool bound = bind();
    if (!bound && errno == EADDRINUSE) {
        if (const int other = ConnectTo(m_path); other >= 0) {
            // Another window of this user listens already: it stays the one.
            ::close(other);
            ::close(fd);
            return false;
        }
        // Left by a window that did not end in order.
        ::unlink(m_path.c_str());
        bound = bind();
    }
    struct stat st {};
    if (!bound || ::listen(fd, 8) != 0 || ::lstat(m_path.c_str(), &st) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_inode = st.st_ino;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    StartOnBus();
    return true;
}

void COneWindowServer::Accept() {
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
            ::close(client);
            continue;
        }
        new Connection(client, m_handler, this);
    }
}

namespace {

// A session bus the session names, or the user's bus in the runtime
// directory: none is ever started for the program.
bool HasSessionBus() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
        qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS"))
        return true;
    const std::string dir = PrivateRuntimeDir();
    struct stat st {};
    return !dir.empty() && ::lstat((dir + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void COneWindowServer::StartOnBus() {
    if (!HasSessionBus()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* object = new CApplicationBusObject(m_handler, this);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), object, QDBusConnection::ExportAllSlots))
        return;
    bus.registerService(QString::fromLatin1(kBusName));
}

void CApplicationBusObject::Activate(const QVariantMap& platformData) {
    m_handler({}, TokenOf(platformData));
}

void CApplicationBusObject::Open(const QStringList& uris, const QVariantMap& platformData) {
    // A machine holds one set: the first local file is the one imported.
    for (const QString& uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile()) return m_handler(url.toLocalFile(), TokenOf(platformData));
    }
    Activate(platformData);
}

void CApplicationBusObject::ActivateAction(const QString&, const QVariantList&,
                                           const QVariantMap& platformData) {
    Activate(platformData);
}
