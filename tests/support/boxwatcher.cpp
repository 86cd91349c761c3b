/*
 * A 20 ms timer polls for a visible message box: the active modal widget first, otherwise any
 * visible top-level one. A newly seen box goes into pending_ and starts its delay. Once
 * closeAfterMs has passed and mayClose allows it, the box's caption, text, icon, format and
 * buttons are recorded, and the box is closed.
 */
#include "tests/support/boxwatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>

namespace testenv {

BoxWatcher::BoxWatcher(int closeAfterMs, QObject* parent) : QObject(parent), closeAfterMs_(closeAfterMs)
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &BoxWatcher::poll);
    timer_.start();
}

QString BoxWatcher::summary() const
{
    QStringList texts;
    for (const ShownBox& box : boxes_)
        texts << box.caption + ": " + box.text;
    return texts.join(" | ");
}

void BoxWatcher::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(w); candidate && candidate->isVisible()) {
                box = candidate;
                break;
            }
        }
    }
    if (!box)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (box != pending_) {
        pending_ = box;
        pendingSince_ = now;
        if (onShown)
            onShown(box);
    }
    // With closeAfterMs 0, the first poll that sees a box closes it. mayClose is asked only after
    // the delay has passed, on every later poll.
    if (now - pendingSince_ < closeAfterMs_ || (mayClose && !mayClose()))
        return;
    ShownBox shown{box->windowTitle(), box->text(), box->icon(), box->textFormat(), {}};
    for (QAbstractButton* button : box->buttons())
        shown.buttons.append(box->standardButton(button));
    boxes_.push_back(shown);
    // Cleared so that the next box seen, even one at the same address, counts as new: onShown runs
    // and its delay starts afresh.
    pending_ = nullptr;
    if (!box->buttons().isEmpty())
        box->buttons().front()->click();
    else
        box->reject();
}

}  // namespace testenv
