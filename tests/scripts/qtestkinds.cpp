// QtTest programs of each kind that the CTest runner must tell apart, one
// chosen by QTEST_KIND. Built for tst_testrunner; not a test of its own.
#include "tests/support/testenv.h"

#include <QtTest>

class Passes : public QObject {
    Q_OBJECT
private slots:
    void checks() { QVERIFY(true); }
};

// As a test whose functions were left out of its slots.
class NoFunctions : public QObject {
    Q_OBJECT
};

class EverySkip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QSKIP("this kernel cannot do it"); }
    void checks() { QVERIFY(true); }
};

class SomeSkip : public QObject {
    Q_OBJECT
private slots:
    void checks() { QVERIFY(true); }
    void skips() { QSKIP("this kernel cannot do it"); }
};

// As a database test whose fixture is made in initTestCase.
class NeedsServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_SERVER(); }
    void checks() { QVERIFY(true); }
};

// QtTest's exit code is its count of failures.
class Fails77Times : public QObject {
    Q_OBJECT
private slots:
    void fails_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < 77; ++i)
            QTest::addRow("%d", i) << i;
    }
    void fails() { QFAIL("failed"); }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray kind = qgetenv("QTEST_KIND");
    auto run = [&](QObject&& test) { return QTest::qExec(&test, argc, argv); };
    if (kind == "Passes")
        return run(Passes());
    if (kind == "NoFunctions")
        return run(NoFunctions());
    if (kind == "EverySkip")
        return run(EverySkip());
    if (kind == "SomeSkip")
        return run(SomeSkip());
    if (kind == "NeedsServer")
        return run(NeedsServer());
    if (kind == "Fails77Times")
        return run(Fails77Times());
    qCritical("unknown QTEST_KIND %s", kind.constData());
    return 2;
}

#include "qtestkinds.moc"
