#include "backup/UPrincipal.h"

#include "backup/backupfile.h"
#include "backup/backupfolder.h"
#include "backup/pictures.h"
#include "backup/servicesettings.h"
#include "backup/statuspane.h"
#include "platform/application.h"
#include "platform/centring.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/richtextpane.h"
#include "platform/windows.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <optional>

namespace backup {

namespace {

const QString NoSettingsText = QStringLiteral("Não existem configurações definidas!");
const QString NoSettingsCaption = QStringLiteral("Erro");
const QString NoBackupTodayText = QStringLiteral("Não existe Backup agendado para hoje...");
const QString StartedText = QStringLiteral("Gravolin inicializado às %1 horas");
const QString BackupStartedText = QStringLiteral("Backup Iniciado às %1 horas");
const QString BackupFinishedText = QStringLiteral("Backup Finalizado às %1 horas");
const QString BackupFailedText = QStringLiteral("Backup falhou às %1 horas: %2");

QString timeOfDay()
{
    return platform::hhnnss(platform::now().time());
}

// The component's attachment, ended also when a run fails after it began:
// no attachment is left open on the server until the next run.
class AttachmentGuard {
public:
    explicit AttachmentGuard(fb::BackupService& service) : service_(service) {}
    ~AttachmentGuard()
    {
        if (service_.active()) {
            try {
                service_.detach();
            } catch (const std::exception&) {
                // the run has already failed; nothing more to report
            }
        }
    }
    AttachmentGuard(const AttachmentGuard&) = delete;
    AttachmentGuard& operator=(const AttachmentGuard&) = delete;

private:
    fb::BackupService& service_;
};

// The error's text on one line, as the status pane takes it; the library's
// message lines are joined.
QString reasonOf(const QString& message)
{
    QStringList lines;
    for (const QString& line : message.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QStringLiteral(" - "));
}

}  // namespace

TFPrincipal::TFPrincipal()
{
    const ServiceSettings settings = ServiceSettings::read();
    configure(Backup, settings);
    serviceProblem_ = settings.problem;
    serverAccount_ = settings.serverAccount;
    buildLayout();
    Timer.setInterval(TimerInterval);
    connect(&Timer, &QTimer::timeout, this, &TFPrincipal::TimerTimer);
    // As the class library does with a creation handler: what fails in it is
    // shown in the error box, and the window is still made and shown.
    platform::Application::guarded([this] { FormCreate(); });
}

TFPrincipal::~TFPrincipal() = default;

void TFPrincipal::buildLayout()
{
    setWindowTitle(QString::fromUtf8(Caption));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    QFont font = platform::msSansSerif();
    font.setPointSize(8);
    setFont(font);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    reStatus = new platform::RichTextPane(StatusPaneCapacity, StatusPaneCapacity, this);
    reStatus->setObjectName(QStringLiteral("reStatus"));
    reStatus->setGeometry(0, 0, 513, 343);
    reStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reStatus->setFocusPolicy(Qt::StrongFocus);
    QFont statusFont(QStringLiteral("Verdana"), 8);
    statusFont.setFixedPitch(true);
    reStatus->setFont(statusFont);
    reStatus->document()->setDefaultFont(statusFont);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(513, 0, 211, 343);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(1);

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture = backupPicture();
    Image1->setGeometry(1, 1, 209, picture.height());
    Image1->setScaledContents(true);
    Image1->setPixmap(picture);

    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(1, 1 + picture.height(), 209, 343 - 2 - picture.height());
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFocusPolicy(Qt::StrongFocus);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 343, 724, 46);
    Panel1->setFrameStyle(QFrame::NoFrame);

    sbSair = new QToolButton(Panel1);
    sbSair->setObjectName(QStringLiteral("sbSair"));
    sbSair->setGeometry(678, 1, 45, 45);
    sbSair->setAutoRaise(true);
    sbSair->setFocusPolicy(Qt::NoFocus);
    const QPixmap glyph = exitGlyph();
    sbSair->setIcon(QIcon(glyph));
    sbSair->setIconSize(glyph.size());
    connect(sbSair, &QToolButton::clicked, this, &TFPrincipal::sbSairClick);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 389, 724, 19);
    StatusBar1->setSizeGripEnabled(false);

    setTabOrder(reStatus, Memo1);
    platform::setWindowClass(this, QString::fromLatin1(WindowClass));
    platform::centreOnScreen(this);
}

void TFPrincipal::AddStatusLine(const QString& text, quint32 color, quint8 size)
{
    appendStatusLine(reStatus, text, color, size);
}

void TFPrincipal::FormCreate()
{
    platform::Registry registry;  // closed and released on every path out
    if (!registry.openKey(QString::fromLatin1(SettingsKey))) {
        platform::messageBox(this, NoSettingsText, NoSettingsCaption, platform::BoxIcon::Warning);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }

    bool backupDay = false;
    try {
        backupDay = registry.readBool(weekdayValueName(weekdayIndex(platform::now().date())));
    } catch (const platform::RegistryError&) {
        // an unreadable weekday flag is a day without backups, silently
    }

    if (!backupDay || !registry.openKey(QString::fromLatin1(HoursKey))) {
        AddStatusLine(NoBackupTodayText, clMaroon, StartupLineSize);
        return;
    }

    AddStatusLine(StartedText.arg(timeOfDay()), clNavy, StartupLineSize);
    for (int hour = 0; hour < int(HourSlots.size()); ++hour) {
        HourSlots[hour].Hour = hour;
        // Not guarded: the first unreadable hour ends the start-up, and the
        // schedule stays off until the next start.
        HourSlots[hour].Scheduled = registry.readBool(hourValueName(hour));
    }
    Timer.start();
}

void TFPrincipal::sbSairClick()
{
    close();
}

void TFPrincipal::TimerTimer()
{
    const std::optional<std::size_t> due = dueSlot(HourSlots, platform::now().time().hour());
    if (!due)
        return;
    Timer.stop();
    HourSlots[*due].Done = RunBackup();
    Timer.start();  // the next period begins after the run
}

void TFPrincipal::addFailureLine(const QString& reason)
{
    AddStatusLine(BackupFailedText.arg(timeOfDay(), reason), clRed, BackupLineSize);
}

bool TFPrincipal::RunBackup()
{
    platform::Registry registry;
    // A run that made no backup is never done, so the hour is tried again.
    if (!registry.openKey(QString::fromLatin1(SettingsKey))) {
        addFailureLine(NoSettingsText);
        return false;
    }

    QStringList failure;  // empty while the run goes well
    QString file;
    std::optional<FileMark> beforeStart;  // set once the start request goes
    bool serverWrote = false;
    QString folderProblem;
    try {
        // The folder is made on this machine; whether that worked is for the
        // server to find out when it writes the file.
        const QString backupDir = registry.readString(QStringLiteral("BackupDir"));
        folderProblem = forceDirectories(backupDir, serverAccount_).problem;
        Backup.databaseName = registry.readString(QStringLiteral("Base"));
        file = backupFileName(backupDir, platform::now());
        Backup.backupFile = QStringList{file};
        if (!serviceProblem_.isEmpty())
            throw platform::Exception(serviceProblem_.toStdString());

        Backup.attach();
        AttachmentGuard attachment(Backup);
        AddStatusLine(BackupStartedText.arg(timeOfDay()), clGreen, BackupLineSize);
        beforeStart = FileMark::of(file);
        Backup.serviceStart();
        Memo1->clear();
        while (!Backup.eof()) {
            const QString line = Backup.getNextLine();
            // The server names the file in its report once it creates it.
            serverWrote = serverWrote || line.contains(file);
            Memo1->appendPlainText(line);
        }
        Backup.detach();
    } catch (const std::exception& error) {
        failure << reasonOf(QString::fromUtf8(error.what()));
    } catch (...) {
        failure << QStringLiteral("Unknown exception");
    }
    if (!failure.isEmpty() && beforeStart)
        failure << discardIncompleteBackup(file, *beforeStart, serverWrote);
    AddStatusLine(BackupFinishedText.arg(timeOfDay()), clGreen, BackupLineSize);
    if (failure.isEmpty())
        return true;
    failure << folderProblem;
    failure.removeAll(QString());
    addFailureLine(failure.join(QStringLiteral(" - ")));
    return false;
}

}  // namespace backup
