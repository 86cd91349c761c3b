#pragma once
// The X server's view of a window, read through a connection of the test's
// own. The X11 headers stay inside xprobe.cpp: their macros clash with Qt's
// and the project's names.
#include <QAbstractNativeEventFilter>
#include <QString>
#include <QStringList>

class XProbe {
public:
    enum WmState { NoWmState = -1, Withdrawn = 0, Normal = 1, Iconic = 3 };

    XProbe();
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool windowManagerRunning() const;
    QStringList wmClass(unsigned long window) const;  // res_name, res_class
    QString netWmName(unsigned long window) const;
    QString wmName(unsigned long window) const;
    bool urgencyHint(unsigned long window) const;
    bool hasNetWmState(unsigned long window, const char* state) const;
    WmState wmState(unsigned long window) const;
    bool mapped(unsigned long window) const;
    unsigned long inputFocus() const;

    // What a window manager does when it minimises a window: unmaps it and
    // marks it iconic in WM_STATE.
    void iconifyAsWindowManager(unsigned long window);
    // What a caption bar's close button does: WM_DELETE_WINDOW.
    void requestClose(unsigned long window);

private:
    struct _XDisplay* display_;
};

// Notes when a close request (WM_DELETE_WINDOW) for a window of this
// program reaches it, so that a test can wait for the request itself
// rather than for a time after sending it.
class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    explicit CloseRequestWatch(unsigned long window);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    bool arrived() const { return arrived_; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned long window_;
    bool arrived_ = false;
};
