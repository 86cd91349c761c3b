// bench_textedit: the anchor of memory at rest, the least Qt Widgets
// program there is that shows a window: one text edit, at the chat
// window's size.
#include <QApplication>
#include <QTextEdit>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTextEdit edit;
    edit.setWindowTitle(QStringLiteral("bench_textedit"));
    edit.resize(480, 309);
    edit.show();
    return application.exec();
}
