#pragma once
// The backup window TFPrincipal: the day's plan, the schedule timer and the
// backup runs through the server's services manager.
#include "backup/hourplan.h"
#include "firebird/backupservice.h"
#include "platform/richtextpane.h"

#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

namespace backup {

inline constexpr const char* SettingsKey = "\\Software\\Gravolin";
inline constexpr const char* HoursKey = "\\Software\\Gravolin\\Horarios";

class TFPrincipal : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Gravolin - Sistema de Backup FireBird/InterBase";
    static constexpr const char* WindowClass = "TFPrincipal";
    static constexpr int ClientWidth = 724;
    static constexpr int ClientHeight = 408;
    static constexpr int TimerInterval = 10000;
    static constexpr quint8 StartupLineSize = 12;
    static constexpr quint8 BackupLineSize = 10;

    // Throws fb::ClientError when the client library cannot be loaded; the
    // window is then not made.
    TFPrincipal();
    ~TFPrincipal() override;

    // --- components, in the order of the class's fields ---
    platform::RichTextPane* reStatus = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QFrame* Panel1 = nullptr;
    QToolButton* sbSair = nullptr;
    QTimer Timer;
    fb::BackupService Backup;
    QFrame* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    THourSlots HourSlots{};

    void AddStatusLine(const QString& text, quint32 color, quint8 size);
    // One backup run; true when the hour counts as done. A failed run says
    // so in a status line of its own, after the finish line.
    bool RunBackup();

    void FormCreate();
    void sbSairClick();
    void TimerTimer();

private:
    void buildLayout();
    void addFailureLine(const QString& reason);

    // What the settings file gave, apart from the component's settings.
    QString serviceProblem_;
    QString serverAccount_;
};

}  // namespace backup
