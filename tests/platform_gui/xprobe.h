#pragma once
// The X server's view of a window, read through a connection of the test's
// own. The X11 headers stay inside xprobe.cpp: their macros clash with Qt's
// and the project's names.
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
