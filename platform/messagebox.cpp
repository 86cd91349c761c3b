/*
 * Shows modal message boxes and records each one before it opens. appendToMessageLog writes one
 * tab-separated line to the file named by PLATFORM_MESSAGE_LOG. messageBox then makes a temporary
 * QApplication when there is no application object, or prints to stderr when the existing one has
 * no widgets, and otherwise runs the box's own loop. showErrorBox and showApplicationError build
 * their text with withFullStop and pass it to messageBox with the stop icon.
 */
#include "platform/messagebox.h"

#include "platform/application.h"
#include "platform/process.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

const char* iconName(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None:
        return "None";
    case BoxIcon::Information:
        return "Information";
    case BoxIcon::Warning:
        return "Warning";
    case BoxIcon::Stop:
        return "Stop";
    }
    // Reached only with a value outside the four enumerators, such as one cast from an integer; it
    // is then logged as None.
    return "None";
}

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

void appendToMessageLog(const QString& text, const QString& caption, BoxIcon icon)
{
    const QString path = qEnvironmentVariable("PLATFORM_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    QString flatText = text;
    // CR LF comes first in the alternation, so it counts as one break: "a\r\nb" is logged as a
    // single line a\nb, with a backslash and an n in place of the break.
    flatText.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\\n"));
    const QString line = caption + QLatin1Char('\t') + QLatin1String(iconName(icon)) + QLatin1Char('\t') + flatText
                         + QLatin1Char('\n');
    // Opened and closed for each line, so that a reader sees it while the
    // box is still open.
    QFile log(path);
    // A log that cannot be opened or written only gives a warning; the box is shown all the same.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line.toUtf8()) < 0)
        qWarning("Cannot write the message log %s: %s", qPrintable(path), qPrintable(log.errorString()));
}

}  // namespace

void messageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon)
{
    appendToMessageLog(text, caption, icon);

    std::unique_ptr<QApplication> temporaryApplication;
    if (!QCoreApplication::instance()) {
        // Static, so argc and argv stay valid for as long as the application object, as
        // QApplication requires.
        static int argc = 1;
        static char* argv[] = {program_invocation_name, nullptr};
        temporaryApplication = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A program without widgets cannot show the box; the user still gets the text.
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return;
    }

    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString withFullStop(const QString& message)
{
    // The check compares character codes. "Done" ends in 'e' (101) and gains a "."; "Done!" ('!'
    // is 33) and "(x)" (')' is 41) stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message)
{
    messageBox(nullptr, withFullStop(message), Application::title(), BoxIcon::Stop);
}

void showApplicationError(const QString& kind, const QString& message)
{
    const QString module = QFileInfo(platform::executablePath()).fileName();
    // With kind "EFOpen", module "app" and message "Cannot open", the text reads "Exception EFOpen
    // in module app." with "Cannot open." on the next line.
    const QString text = QStringLiteral("Exception %1 in module %2.\n%3").arg(kind, module, withFullStop(message));
    messageBox(nullptr, text, QStringLiteral("Application Error"), BoxIcon::Stop);
}

}  // namespace platform
