/*
 * Reads how the X server sees a test's windows, through an Xlib connection of its own that the
 * constructor opens and the destructor closes, and can also act on a window the way a window
 * manager or caption bar would. Most property reads go through `read`, which interns the property
 * name and fetches it into a `Property` holder that frees the Xlib buffer when it goes out of
 * scope. `CloseRequestWatch` works on the other side, inside the program under test. It joins the
 * running `QCoreApplication`'s native event filters and raises a flag once an XCB client message
 * for its window arrives.
 */
#include "xprobe.h"

#include <QCoreApplication>

#include <stdexcept>

#include <xcb/xcb.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Property {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;

    ~Property()
    {
        // A failed read leaves `data` null, so only buffers Xlib actually handed out are freed.
        if (data)
            XFree(data);
    }
    // Xlib returns format-32 property items as an array of C `long`, whatever the platform's
    // width, which is why 32-bit items are read through `unsigned long`.
    const unsigned long* longs() const { return reinterpret_cast<const unsigned long*>(data); }
};

void read(Display* display, Window window, const char* name, Atom type, Property& property)
{
    unsigned long remaining = 0;
    // The length of 65536 counts 32-bit units, enough for every property read here. Callers check
    // `count` as well as `data`, because a successful read can still return no items.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 65536, False, type,
                           &property.type, &property.format, &property.count, &remaining, &property.data)
        != Success)
        property.data = nullptr;
}

}  // namespace

XProbe::XProbe() : display_(XOpenDisplay(nullptr))
{
    if (!display_)
        throw std::runtime_error("cannot open the X display");
}

XProbe::~XProbe()
{
    XCloseDisplay(display_);
}

bool XProbe::windowManagerRunning() const
{
    Property check;
    read(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check);
    if (!check.data || check.count < 1)
        return false;
    Property self;
    // The check window must name itself in the same property; a value left behind by a window
    // manager that has exited points to a window that is gone or lacks it. For example, root says
    // 0x400001 and 0x400001 says 0x400001, so a manager is running.
    read(display_, check.longs()[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, self);
    return self.data && self.count >= 1 && self.longs()[0] == check.longs()[0];
}

QStringList XProbe::wmClass(unsigned long window) const
{
    // `XGetClassHint` allocates both strings; they are copied into `QString`s before being freed
    // below.
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint))
        return {};
    const QStringList parts{QString::fromLatin1(hint.res_name), QString::fromLatin1(hint.res_class)};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return parts;
}

QString XProbe::netWmName(unsigned long window) const
{
    Property name;
    // With type `UTF8_STRING` and format 8, `count` is the length in bytes.
    read(display_, window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), name);
    return name.data ? QString::fromUtf8(reinterpret_cast<const char*>(name.data), qsizetype(name.count)) : QString();
}

QString XProbe::wmName(unsigned long window) const
{
    Property name;
    // Any property type is accepted, and its bytes are decoded as Latin-1.
    read(display_, window, "WM_NAME", AnyPropertyType, name);
    return name.data ? QString::fromLatin1(reinterpret_cast<const char*>(name.data), qsizetype(name.count))
                     : QString();
}

bool XProbe::urgencyHint(unsigned long window) const
{
    XWMHints* hints = XGetWMHints(display_, window);
    // `XGetWMHints` gives null when the window has no `WM_HINTS`, which counts as not urgent.
    const bool urgent = hints && (hints->flags & XUrgencyHint);
    if (hints)
        XFree(hints);
    return urgent;
}

bool XProbe::hasNetWmState(unsigned long window, const char* state) const
{
    Property states;
    read(display_, window, "_NET_WM_STATE", XA_ATOM, states);
    const Atom wanted = XInternAtom(display_, state, False);
    // The `data` guard makes a failed read answer false instead of indexing a null buffer.
    for (unsigned long i = 0; states.data && i < states.count; ++i) {
        if (states.longs()[i] == wanted)
            return true;
    }
    return false;
}

XProbe::WmState XProbe::wmState(unsigned long window) const
{
    Property state;
    read(display_, window, "WM_STATE", XInternAtom(display_, "WM_STATE", False), state);
    // The first item is the state itself, so 1 maps to `Normal` and 3 to `Iconic`; an absent
    // property gives `NoWmState`.
    return state.data && state.count >= 1 ? WmState(state.longs()[0]) : NoWmState;
}

bool XProbe::mapped(unsigned long window) const
{
    XWindowAttributes attributes{};
    // `IsUnviewable`, a mapped window with an unmapped ancestor, counts as mapped.
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state != IsUnmapped;
}

unsigned long XProbe::inputFocus() const
{
    Window focus = 0;
    int revert = 0;
    // The result can also be `None` or `PointerRoot` rather than a window, and is returned as it
    // is.
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

void XProbe::iconifyAsWindowManager(unsigned long window)
{
    XUnmapWindow(display_, window);
    const Atom wmStateAtom = XInternAtom(display_, "WM_STATE", False);
    // `WM_STATE` holds two 32-bit items: the state and an icon window, here 0 for none.
    const long state[] = {IconicState, 0};
    XChangeProperty(display_, window, wmStateAtom, wmStateAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    // The sync makes the server apply both changes before the test inspects the window.
    XSync(display_, False);
}

void XProbe::requestClose(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window, as a window
    // manager's close request does.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

CloseRequestWatch::CloseRequestWatch(unsigned long window) : window_(window)
{
    // A `QCoreApplication` must exist before a watch is made.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of `response_type` marks events sent through `XSendEvent`, which is how
    // `requestClose` delivers them; masking it lets those match too.
    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE
        && static_cast<const xcb_client_message_event_t*>(message)->window == window_)
        arrived_ = true;
    // Returning false passes every event on, so the program still handles the close request.
    return false;
}
