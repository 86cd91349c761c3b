// List refresh: one tick of Timer1Timer (close, open, fetch every row,
// look-up of the chosen peer) on a list of 1,000 workstations, against
// isql-fb running the same statement and fetching every row.
#include "bench/chatbench.h"
#include "bench/measure.h"
#include "bench/tools.h"
#include "chat/UChat.h"
#include "firebird/query.h"
#include "firebird/statement.h"
#include "platform/application.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>

using namespace bench;

namespace {

struct Options {
    int stations = 1000;
    int rounds = 10;
    int ticks = 10;       // ticks of ours per round
    int statements = 10;  // statements of one isql session
};

Options parse(const QStringList& arguments)
{
    Options options;
    readOptions(arguments, {{"--stations", &options.stations},
                            {"--rounds", &options.rounds},
                            {"--ticks", &options.ticks},
                            {"--statements", &options.statements}});
    return options;
}

double timedMs(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.nsecsElapsed() / 1e6;
}

// What one statement costs isql-fb, start-up and connection left out: a
// session that runs it n times, less a session that only connects.
double isqlStatementMs(const QString& location, const QString& statement, int n)
{
    const QStringList arguments = QStringList{QStringLiteral("-q")} + credentials() + QStringList{location};
    const ToolRun connectOnly = runTool(QStringLiteral("isql-fb"), arguments, {}, QProcess::nullDevice());
    const ToolRun session =
        runTool(QStringLiteral("isql-fb"), arguments, (statement + QStringLiteral(";\n")).repeated(n),
                QProcess::nullDevice());
    if (connectOnly.exitCode != 0 || session.exitCode != 0)
        fail(QStringLiteral("isql-fb failed: ") + connectOnly.errors + session.errors);
    return (session.ms - connectOnly.ms) / n;
}

// Where a tick's time goes: its parts, the statement alone and the same
// steps with no grid bound. Taken in turn within each repeat, so that the
// server's drift touches all alike.
void breakdown(chat::TFChat& window, int repeats)
{
    fb::Query& list = window.QUsuariosLogados;
    fb::Query unbound(QStringLiteral("QBench"), window.Database, window.Transaction);
    unbound.sql = list.sql;
    const QByteArray text = platform::toCp1252(list.sql.join(QLatin1Char('\n')));
    for (const fb::FieldDef& def : list.fieldDefs())
        unbound.addField(def);

    std::vector<double> close, open, locate, prepare, run, noGrid, tick;
    for (int i = 0; i < repeats; ++i) {
        close.push_back(timedMs([&] { list.close(); }));
        open.push_back(timedMs([&] { list.open(); }));
        locate.push_back(timedMs([&] { window.LocateMachine(chat::SelectedMachine); }));
        QCoreApplication::processEvents();

        fb::Statement statement(window.Database, window.Transaction);
        prepare.push_back(timedMs([&] { statement.prepare(text); }));
        run.push_back(timedMs([&] {
            statement.execute();
            while (statement.fetch()) {
                for (int column = 0; column < statement.columnCount(); ++column)
                    statement.columnValue(column);
            }
        }));

        noGrid.push_back(timedMs([&] {
            unbound.close();
            unbound.open();
            unbound.locate(QStringLiteral("NOMEPC"), chat::SelectedMachine);
        }));

        tick.push_back(timedMs([&] { window.Timer1Timer(); }));
        QCoreApplication::processEvents();
    }
    const auto part = [](const QString& figure, const std::vector<double>& times) {
        row(figure, milliseconds(median(times)), QStringLiteral("-"), QStringLiteral("-"));
    };
    part(QStringLiteral("  tick, measured beside the parts below"), tick);
    part(QStringLiteral("  of which close (grid emptied)"), close);
    part(QStringLiteral("  of which open (prepare on the kept handle, run, fetch, grid filled)"), open);
    part(QStringLiteral("  of which look-up of the peer (last row)"), locate);
    part(QStringLiteral("  the statement alone: prepare and describe on a new handle"), prepare);
    part(QStringLiteral("  the statement alone: run and fetch every row"), run);
    part(QStringLiteral("  close, open, look-up with no grid bound"), noGrid);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    const Options options = parse(application.arguments());
    requireServer();

    progress(QStringLiteral("refresh: a list of %1 workstations").arg(options.stations));
    ChatBench bench(openChats(options.stations, QStringLiteral("EST")));
    chat::TFChat& window = bench.window();
    // The ticks are driven from here, one at a time.
    window.Timer1.stop();
    // The peer is the last row: the look-up walks the whole list.
    chat::SelectedMachine = stationName(QStringLiteral("EST"), options.stations - 1);
    window.Timer1Timer();
    QCoreApplication::processEvents();
    if (window.QUsuariosLogados.recordCount() != options.stations
        || window.QUsuariosLogados.recNo() != options.stations - 1)
        fail(QStringLiteral("the list holds %1 rows, current %2")
                 .arg(window.QUsuariosLogados.recordCount())
                 .arg(window.QUsuariosLogados.recNo()));

    const QString location = testenv::location(bench.database().path());
    // isql-fb runs the list's own statement.
    const QString statement = window.QUsuariosLogados.sql.join(QLatin1Char('\n'));
    std::vector<double> ticks, held, isqlRounds;
    std::vector<double> oursRounds;
    alternate(
        options.rounds,
        [&](int) {
            std::vector<double> roundTicks;
            for (int t = 0; t < options.ticks; ++t) {
                const double tick = timedMs([&] { window.Timer1Timer(); });
                // What the tick leaves for the event loop: the grid's
                // repaint.
                const double repaint = timedMs([] { QCoreApplication::processEvents(); });
                roundTicks.push_back(tick);
                ticks.push_back(tick);
                held.push_back(tick + repaint);
            }
            oursRounds.push_back(median(roundTicks));
        },
        [&](int) { isqlRounds.push_back(isqlStatementMs(location, statement, options.statements)); });
    bench.requireNoBoxes();
    if (window.QUsuariosLogados.recNo() != options.stations - 1)
        fail(QStringLiteral("the peer's row is not current after the ticks"));

    row(QStringLiteral("List refresh: one Timer1Timer tick, %1 rows, vs isql-fb statement").arg(options.stations),
        milliseconds(median(oursRounds)), milliseconds(median(isqlRounds)),
        ratio(median(oursRounds), median(isqlRounds)));
    row(QStringLiteral("List refresh: longest tick (main thread held)"), milliseconds(maximum(ticks)),
        QStringLiteral("-"), QStringLiteral("-"));
    row(QStringLiteral("List refresh: longest tick with the grid's repaint after it"), milliseconds(maximum(held)),
        QStringLiteral("-"), QStringLiteral("-"));
    breakdown(window, 30);
    note(QStringLiteral("Refresh: %1 rounds of %2 ticks, alternating with isql-fb sessions of %3 statements; isql's "
                        "figure is (session - connect-only session) / %3, its rows printed to /dev/null.")
             .arg(options.rounds)
             .arg(options.ticks)
             .arg(options.statements));
    return 0;
}
