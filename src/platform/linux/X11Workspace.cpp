#include "platform/linux/X11Workspace.h"

#include "platform/Platform.h"
#include "platform/linux/X11Session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>
#include <memory>

namespace {

struct Property
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    QByteArray data;
};

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// Reads a whole property; an empty result when the window or the property is missing.
Property readProperty(Display* display, Window window, Atom name, Atom type = AnyPropertyType)
{
    Property result;
    X11Session::ErrorTrap trap(display);
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &actualType, &format, &items,
                                          &remaining, &data);
    if (status == Success && !trap.failed() && actualType != None && data) {
        result.type = actualType;
        result.format = format;
        result.items = items;
        // Xlib hands 32-bit items as longs.
        const int itemSize = format == 32 ? static_cast<int>(sizeof(long)) : format / 8;
        result.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items) * itemSize);
    }
    if (data) {
        XFree(data);
    }
    return result;
}

unsigned long firstCardinal(const Property& property)
{
    if (property.format != 32 || property.items < 1) {
        return 0;
    }
    unsigned long value = 0;
    std::memcpy(&value, property.data.constData(), sizeof value);
    return value;
}

QList<unsigned long> longList(const Property& property)
{
    QList<unsigned long> values;
    if (property.format != 32) {
        return values;
    }
    for (unsigned long i = 0; i < property.items; ++i) {
        unsigned long value = 0;
        std::memcpy(&value, property.data.constData() + i * sizeof value, sizeof value);
        values.append(value);
    }
    return values;
}

QString propertyText(Display* display, const Property& property)
{
    if (property.data.isEmpty() || property.format != 8) {
        return {};
    }
    if (property.type == XA_STRING) {
        return QString::fromLatin1(property.data);
    }
    if (property.type == atom(display, "UTF8_STRING")) {
        return QString::fromUtf8(property.data);
    }
    // COMPOUND_TEXT and the like: let Xlib convert.
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(property.data.constData()));
    text.encoding = property.type;
    text.format = property.format;
    text.nitems = property.items;
    char** list = nullptr;
    int count = 0;
    QString result;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list && count > 0) {
        result = QString::fromUtf8(list[0]);
    }
    if (list) {
        XFreeStringList(list);
    }
    return result;
}

qint64 windowPid(Display* display, Window window)
{
    return static_cast<qint64>(firstCardinal(readProperty(display, window, atom(display, "_NET_WM_PID"), XA_CARDINAL)));
}

// WM_CLASS and the client leader (WM_CLIENT_LEADER) of a window, as one value: a window id that the server has
// handed to another program since shows a different one, even where neither sets _NET_WM_PID.
QByteArray windowIdentity(Display* display, Window window)
{
    const QByteArray wmClass = readProperty(display, window, atom(display, "WM_CLASS"), XA_STRING).data;
    const unsigned long leader =
        firstCardinal(readProperty(display, window, atom(display, "WM_CLIENT_LEADER"), XA_WINDOW));
    return wmClass + QByteArray(1, '\0') + QByteArray::number(static_cast<qulonglong>(leader));
}

bool windowExists(Display* display, Window window)
{
    X11Session::ErrorTrap trap(display);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, window, &attributes);
    return status != 0 && !trap.failed();
}

// The application's remembered window is still there and still its own: a window id may have been handed to another
// program since, so its process (where set), class and client leader must still be the remembered ones.
bool isOwnWindow(Display* display, const Workspace::Application& app)
{
    const auto window = static_cast<Window>(app.windowId);
    return window != None && windowExists(display, window) && windowPid(display, window) == app.pid &&
           windowIdentity(display, window) == app.windowIdentity;
}

bool supportsEwmh(Display* display, const char* hint)
{
    const Property supported =
        readProperty(display, DefaultRootWindow(display), atom(display, "_NET_SUPPORTED"), XA_ATOM);
    const Atom wanted = atom(display, hint);
    for (unsigned long item : longList(supported)) {
        if (item == wanted) {
            return true;
        }
    }
    return false;
}

// The window that has the focus, climbed up to the top-level client that carries WM_CLASS: for window managers
// that do not publish _NET_ACTIVE_WINDOW.
Window focusedClient(Display* display)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    const Atom wmClass = atom(display, "WM_CLASS");
    X11Session::ErrorTrap trap(display);
    for (int depth = 0; focus != None && focus != PointerRoot && focus != root && depth < 32; ++depth) {
        if (!readProperty(display, focus, wmClass, XA_STRING).data.isEmpty()) {
            return focus;
        }
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count) || trap.failed()) {
            return None;
        }
        if (children) {
            XFree(children);
        }
        focus = parent;
    }
    return None;
}

QString processName(qint64 pid)
{
    if (pid <= 0) {
        return {};
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

bool X11Workspace::isAvailable() const
{
    return X11Session::display() != nullptr;
}

QString X11Workspace::unavailableReason() const
{
    return isAvailable() ? QString() : X11Session::notOnX11();
}

std::optional<Workspace::Application> X11Workspace::frontmostApplication() const
{
    Display* display = X11Session::display();
    if (!display) {
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(display);
    Window window =
        static_cast<Window>(firstCardinal(readProperty(display, root, atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW)));
    if (window == None && !supportsEwmh(display, "_NET_ACTIVE_WINDOW")) {
        window = focusedClient(display);
    }
    if (window == None || !windowExists(display, window)) {
        return std::nullopt;
    }

    Application app;
    app.windowId = static_cast<quint64>(window);
    app.pid = windowPid(display, window);
    app.windowIdentity = windowIdentity(display, window);
    // WM_CLASS is two strings: the instance name, then the class name.
    const QByteArray wmClass = readProperty(display, window, atom(display, "WM_CLASS"), XA_STRING).data;
    const QList<QByteArray> parts = wmClass.split('\0');
    if (!parts.isEmpty()) {
        app.bundleId = QString::fromLocal8Bit(parts.value(0));
        app.name = QString::fromLocal8Bit(parts.value(1));
    }
    app.windowTitle = propertyText(display, readProperty(display, window, atom(display, "_NET_WM_NAME")));
    if (app.windowTitle.isEmpty()) {
        app.windowTitle = propertyText(display, readProperty(display, window, XA_WM_NAME));
    }
    if (app.name.isEmpty()) {
        app.name = processName(app.pid);
    }
    if (app.name.isEmpty()) {
        app.name = app.bundleId;
    }
    return app;
}

bool X11Workspace::activate(const Application& app)
{
    Display* display = X11Session::display();
    if (!display) {
        return false;
    }
    Window target = isOwnWindow(display, app) ? static_cast<Window>(app.windowId) : None;
    if (target == None && app.pid > 0) {
        const Window root = DefaultRootWindow(display);
        QList<unsigned long> clients =
            longList(readProperty(display, root, atom(display, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW));
        if (clients.isEmpty()) {
            clients = longList(readProperty(display, root, atom(display, "_NET_CLIENT_LIST"), XA_WINDOW));
        }
        // Stacking order is bottom to top: the last match is the window the user saw last.
        for (auto it = clients.crbegin(); it != clients.crend(); ++it) {
            if (windowPid(display, *it) == app.pid) {
                target = *it;
                break;
            }
        }
        if (target != None) {
            m_substitute = {app.windowId, app.pid, static_cast<quint64>(target)};
        }
    }
    if (target == None) {
        return false;
    }

    const Window root = DefaultRootWindow(display);
    X11Session::ErrorTrap trap(display);
    if (supportsEwmh(display, "_NET_ACTIVE_WINDOW")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.serial = 0;
        event.xclient.send_event = True;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = atom(display, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        // Source 2 (a pager): the request comes from the user, so the window manager does not hold it back as focus
        // stealing, which is what "ignoring other applications" means there.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XMapRaised(display, target);
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
    }
    return !trap.failed();
}

bool X11Workspace::hasKeyboardFocus(const Application& app) const
{
    Display* display = X11Session::display();
    if (!display) {
        return false;
    }
    Window target = None;
    if (isOwnWindow(display, app)) {
        target = static_cast<Window>(app.windowId);
    } else if (app.pid > 0 && m_substitute.pid == app.pid && m_substitute.windowId == app.windowId) {
        // Its window has gone (or was never known): only the window the activation asked for may take the words,
        // not whichever window of the process happens to be in front before that request is served.
        target = static_cast<Window>(m_substitute.window);
    }
    const std::optional<Application> front = frontmostApplication();
    if (target == None || !front || static_cast<Window>(front->windowId) != target) {
        return false;
    }
    // The window manager names the active window a moment before the X input focus lands on it. Where the focus is
    // on no client window the server can name (the root, or pointer-root), the window manager's word stands.
    const Window focus = focusedClient(display);
    return focus == None || focus == target;
}

void X11Workspace::openUrl(const QUrl& url, std::function<void(bool opened)> completion)
{
    if (!url.isValid()) {
        completion(false);
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        completion(QDesktopServices::openUrl(url));
        return;
    }
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, completion = std::move(completion)](bool opened) {
        if (!*answered) {
            *answered = true;
            completion(opened);
        }
    };
    // Owned by the application: quitting must not wait on a browser that the opener runs in the foreground.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            answer(false);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    Platform::current().scheduler().after(
        openerGraceSeconds, [answer] { answer(true); }, process);
    // The link is one argument, never part of a command text.
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

bool X11Workspace::hasCompositor() const
{
    Display* display = X11Session::display();
    if (!display) {
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, atom(display, name.constData())) != None;
}

std::optional<bool> X11Workspace::primaryButtonHeld() const
{
    Display* display = X11Session::display();
    if (!display) {
        return std::nullopt;
    }
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        return std::nullopt;
    }
    return (mask & Button1Mask) != 0;
}

qint64 X11Workspace::ownPid() const
{
    return QCoreApplication::applicationPid();
}
