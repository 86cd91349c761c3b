#include "platform/windows.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <memory>
#include <vector>

// Xlib's macros (None, Bool, Status ...) clash with Qt's names; its headers come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

using XWindow = ::Window;

struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data)
            XFree(data);
    }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

bool qtOnX11()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::platformName() == QLatin1String("xcb");
}

Display* qtDisplay()
{
    if (!qtOnX11())
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// A connection of our own, kept for the life of the process: the errors of
// its requests reach our handler instead of Qt's event queue, and it works
// without any application object (the single-instance check of a program
// that has not made its windows yet).
Display* display()
{
    static const std::unique_ptr<Display, DisplayCloser> connection([] {
        Display* qt = qtDisplay();
        return XOpenDisplay(qt ? DisplayString(qt) : nullptr);
    }());
    return connection.get();
}

// Any window can go away between two requests; Xlib's default handler would
// end the process for that. Opening our connection waits for all its
// replies and every later request on it is made under a trap, so none is
// pending when one begins; on leaving, every request made meanwhile has been
// carried out by the server.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display)
    {
        // Qt buffers its requests; what it did to our windows must have
        // reached the server before our connection looks at them or
        // changes them.
        if (Display* qt = qtDisplay())
            XSync(qt, False);
        previous_ = XSetErrorHandler(&ErrorTrap::ignore);
    }
    ~ErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }

    Display* display_;
    XErrorHandler previous_;
};

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

struct Property {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    XPtr<unsigned char> data;

    bool holds(int wantedFormat) const { return data && format == wantedFormat; }
    // Xlib hands format-32 items over as longs.
    unsigned long item32(unsigned long index) const
    {
        return reinterpret_cast<const unsigned long*>(data.get())[index];
    }
};

Property readProperty(Display* display, XWindow window, Atom name, Atom type)
{
    Property property;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 65536, False, type, &property.type, &property.format,
                           &property.count, &remaining, &data)
        != Success)
        return {};
    property.data.reset(data);
    if (type != AnyPropertyType && property.type != type)
        return {};
    return property;
}

QString windowTitle(Display* display, XWindow window)
{
    const Atom utf8 = atom(display, "UTF8_STRING");
    const Property netName = readProperty(display, window, atom(display, "_NET_WM_NAME"), utf8);
    if (netName.holds(8))
        return QString::fromUtf8(reinterpret_cast<const char*>(netName.data.get()), qsizetype(netName.count));
    const Property name = readProperty(display, window, XA_WM_NAME, AnyPropertyType);
    if (!name.holds(8))
        return {};
    const auto* text = reinterpret_cast<const char*>(name.data.get());
    if (name.type == utf8)
        return QString::fromUtf8(text, qsizetype(name.count));
    // STRING, and compound text without escape sequences, is Latin-1.
    return QString::fromLatin1(text, qsizetype(name.count));
}

QString windowClass(Display* display, XWindow window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    const XPtr<char> name(hint.res_name);
    const XPtr<char> cls(hint.res_class);
    return cls ? QString::fromLatin1(cls.get()) : QString();
}

// FindWindowA compares class names and titles as Windows compares names:
// whole, without regard to letter case.
bool sameIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A window manager puts each client window into a frame of its own, one or
// two levels below the root; without one the windows sit right below it.
constexpr int searchDepth = 3;

XWindow searchBelow(Display* display, XWindow parent, const QString& cls, const QString& title, int depth)
{
    XWindow root = 0;
    XWindow grandParent = 0;
    XWindow* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &grandParent, &children, &count))
        return 0;
    const XPtr<XWindow> ownedChildren(children);
    // The children come bottom to top; the topmost match wins.
    for (unsigned int i = count; i-- > 0;) {
        const XWindow child = children[i];
        if (sameIgnoringCase(windowClass(display, child), cls) && sameIgnoringCase(windowTitle(display, child), title))
            return child;
        if (depth + 1 < searchDepth) {
            if (const XWindow found = searchBelow(display, child, cls, title, depth + 1))
                return found;
        }
    }
    return 0;
}

XWindow supportingCheckWindow(Display* display, XWindow window)
{
    const Property check = readProperty(display, window, atom(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    return check.holds(32) && check.count >= 1 ? check.item32(0) : 0;
}

bool windowManagerRunning(Display* display, XWindow root)
{
    // The check window of a window manager that has ended is gone, or no
    // longer points at itself.
    const XWindow check = supportingCheckWindow(display, root);
    return check != 0 && supportingCheckWindow(display, check) == check;
}

// ICCCM's WM_STATE, written by the window manager: NormalState or
// IconicState while it manages the window, WithdrawnState otherwise.
long wmState(Display* display, XWindow window)
{
    const Atom name = atom(display, "WM_STATE");
    const Property state = readProperty(display, window, name, name);
    return state.holds(32) && state.count >= 1 ? long(state.item32(0)) : WithdrawnState;
}

bool managedByWindowManager(Display* display, XWindow window, XWindow root)
{
    const long state = wmState(display, window);
    return (state == NormalState || state == IconicState) && windowManagerRunning(display, root);
}

std::vector<Atom> netWmState(Display* display, XWindow window)
{
    const Property state = readProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM);
    std::vector<Atom> atoms;
    if (state.holds(32)) {
        for (unsigned long i = 0; i < state.count; ++i)
            atoms.push_back(state.item32(i));
    }
    return atoms;
}

bool isMinimised(Display* display, XWindow window)
{
    if (wmState(display, window) == IconicState)
        return true;
    // Without a window manager only the client's own word says so.
    const std::vector<Atom> state = netWmState(display, window);
    return std::find(state.begin(), state.end(), atom(display, "_NET_WM_STATE_HIDDEN")) != state.end();
}

void sendToRoot(Display* display, XWindow root, XWindow window, Atom type, long l0, long l1, long l2, long l3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool hasUrgencyHint(Display* display, XWindow window)
{
    const XPtr<XWMHints> hints(XGetWMHints(display, window));
    return hints && (hints->flags & XUrgencyHint);
}

void setUrgencyHint(Display* display, XWindow window, bool urgent)
{
    XPtr<XWMHints> hints(XGetWMHints(display, window));
    if (!hints) {
        if (!urgent)
            return;
        hints.reset(XAllocWMHints());
        if (!hints)
            return;
    }
    if (bool(hints->flags & XUrgencyHint) == urgent)
        return;
    if (urgent)
        hints->flags |= XUrgencyHint;
    else
        hints->flags &= ~XUrgencyHint;
    XSetWMHints(display, window, hints.get());
}

void setDemandsAttention(Display* display, XWindow window, XWindow root, bool demands)
{
    const Atom stateAtom = atom(display, "_NET_WM_STATE");
    const Atom attention = atom(display, "_NET_WM_STATE_DEMANDS_ATTENTION");
    if (managedByWindowManager(display, window, root)) {
        // The state of a managed window belongs to the window manager; the
        // client asks it for the change (source 1: an application).
        sendToRoot(display, root, window, stateAtom, demands ? 1 : 0, long(attention), 0, 1);
        return;
    }
    std::vector<Atom> state = netWmState(display, window);
    const auto found = std::find(state.begin(), state.end(), attention);
    if ((found != state.end()) == demands)
        return;
    if (demands)
        state.push_back(attention);
    else
        state.erase(found);
    XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()), int(state.size()));
}

// Sees the close requests as they come from the X server, before Qt looks
// at whether a modal box blocks the window.
class CloseRequestKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    CloseRequestKeeper(QWidget* window, Display* display)
        : QObject(window),
          window_(window),
          handle_(handleOf(window)),
          protocols_(atom(display, "WM_PROTOCOLS")),
          deleteWindow_(atom(display, "WM_DELETE_WINDOW"))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        window->installEventFilter(this);
    }
    ~CloseRequestKeeper() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = static_cast<const xcb_client_message_event_t*>(message);
        if (request->window == handle_ && request->format == 32 && request->type == protocols_
            && request->data.data32[0] == deleteWindow_ && blocked())
            pending_ = true;
        return false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowUnblocked && pending_) {
            pending_ = false;
            // Once the box's own handling of its closing is over.
            QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool blocked() const
    {
        const QWindow* modal = QGuiApplication::modalWindow();
        return modal && modal != window_->windowHandle();
    }

    QWidget* window_;
    WindowHandle handle_;
    unsigned long protocols_;
    unsigned long deleteWindow_;
    bool pending_ = false;
};

}  // namespace

void keepCloseRequests(QWidget* window)
{
    Display* display = platform::display();
    if (!window || !qtOnX11() || !display)
        return;
    new CloseRequestKeeper(window->window(), display);
}

void setWindowClass(QWidget* window, const QString& cls)
{
    const WindowHandle handle = handleOf(window);
    Display* display = platform::display();
    if (!handle || !display)
        return;
    // Qt writes its own WM_CLASS when it makes the window and never again,
    // so the class written here stays.
    QByteArray name = cls.toLatin1();
    XClassHint hint{name.data(), name.data()};
    ErrorTrap trap(display);
    XSetClassHint(display, handle, &hint);
}

WindowHandle findWindow(const QString& cls, const QString& title)
{
    Display* display = platform::display();
    if (!display)
        return 0;
    ErrorTrap trap(display);
    return searchBelow(display, DefaultRootWindow(display), cls, title, 0);
}

void setForegroundWindow(WindowHandle window)
{
    Display* display = platform::display();
    if (!window || !display)
        return;
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    // Asking for a minimised window to be activated would make the window
    // manager restore it.
    if (isMinimised(display, window))
        return;
    if (managedByWindowManager(display, window, attributes.root))
        sendToRoot(display, attributes.root, window, atom(display, "_NET_ACTIVE_WINDOW"), 2, CurrentTime, 0, 0);
    if (attributes.map_state == IsViewable) {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
}

void flashWindow(WindowHandle window, bool invert)
{
    Display* display = platform::display();
    if (!window || !display)
        return;
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    const bool flashed = invert && !hasUrgencyHint(display, window);
    setUrgencyHint(display, window, flashed);
    setDemandsAttention(display, window, attributes.root, flashed);
}

void flashWindow(QWidget* window, bool invert)
{
    flashWindow(handleOf(window), invert);
}

bool isFlashed(WindowHandle window)
{
    Display* display = platform::display();
    if (!window || !display)
        return false;
    ErrorTrap trap(display);
    return hasUrgencyHint(display, window);
}

WindowHandle handleOf(QWidget* window)
{
    if (!window || !qtOnX11())
        return 0;
    return window->window()->winId();
}

}  // namespace platform
