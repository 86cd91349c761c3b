#pragma once
// Watches, on a timer of its own, for the application-modal message box that
// the code under test opens, notes what it shows and presses its OK button
// once mayClose() allows it. The timer runs inside the box's own message
// loop, so a box that stopped the timers would never be closed.
#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    QList<QMessageBox::StandardButton> buttons;
};

class BoxWatcher {
public:
    std::function<void(QMessageBox*)> onShown;
    std::function<bool()> mayClose = [] { return true; };

    BoxWatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }

    const QList<ShownBox>& boxes() const { return boxes_; }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != current_) {
            current_ = box;
            ShownBox shown{box->windowTitle(), box->text(), box->icon(), box->textFormat(), {}};
            for (QAbstractButton* button : box->buttons())
                shown.buttons.append(box->standardButton(button));
            boxes_.append(shown);
            if (onShown)
                onShown(box);
        }
        if (mayClose())
            box->button(QMessageBox::Ok)->click();
    }

    QTimer timer_;
    QList<ShownBox> boxes_;
    QPointer<QMessageBox> current_;
};
