#pragma once
// The main function of the GUI tests: the program's own application object,
// on the X server of DISPLAY, or offscreen without one (the tests that need
// X11 then skip: REQUIRE_X11).
#include "platform/application.h"
#include "tests/support/testenv.h"

#include <QGuiApplication>
#include <QTest>

#define PLATFORM_GUI_TEST_MAIN(TestObject)                           \
    int main(int argc, char** argv)                                  \
    {                                                                \
        if (qEnvironmentVariableIsEmpty("DISPLAY"))                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                 \
        platform::Application app(argc, argv);                       \
        TestObject test;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                   \
        return QTest::qExec(&test, argc, argv);                      \
    }

// The second process of the GUI tests (helper.cpp), next to the tests.
inline QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/platform_gui_helper");
}

