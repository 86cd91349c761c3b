#pragma once
// Closes the message boxes that code under test opens, as a user would
// press their first button (OK in the programs' boxes; a box without one is
// rejected), and keeps what each one showed.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <functional>

namespace testenv {

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    QList<QMessageBox::StandardButton> buttons;
};

class BoxWatcher : public QObject {
    Q_OBJECT
public:
    // Boxes are closed after they have been open for closeAfterMs.
    explicit BoxWatcher(int closeAfterMs = 0, QObject* parent = nullptr);
    // Called once when a box is first seen, while it is open.
    std::function<void(QMessageBox*)> onShown;
    // When set, a box is closed only once this allows it.
    std::function<bool()> mayClose;
    const QVector<ShownBox>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }
    // Texts of the boxes shown so far, joined by " | " (for messages).
    QString summary() const;

private:
    void poll();
    QTimer timer_;
    int closeAfterMs_;
    QMessageBox* pending_ = nullptr;
    qint64 pendingSince_ = 0;
    QVector<ShownBox> boxes_;
};

}  // namespace testenv
