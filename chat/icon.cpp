#include "chat/icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace chat {

namespace {

// A rounded bubble over body, its tail pointing down at the left, or at the
// right.
QPainterPath bubble(const QRectF& body, bool tailRight)
{
    QPainterPath path;
    const qreal radius = body.height() * 0.35;
    path.addRoundedRect(body, radius, radius);
    const qreal tailX = tailRight ? body.right() - body.width() * 0.25 : body.left() + body.width() * 0.25;
    const qreal tipX = tailRight ? body.right() - body.width() * 0.05 : body.left() + body.width() * 0.05;
    QPainterPath tail;
    tail.moveTo(tailX - body.width() * 0.12, body.bottom() - 1);
    tail.lineTo(tipX, body.bottom() + body.height() * 0.4);
    tail.lineTo(tailX + body.width() * 0.12, body.bottom() - 1);
    tail.closeSubpath();
    return path.united(tail);
}

QPixmap drawn(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal outline = qMax(1.0, s / 24);

    // The message that came in, blue as the pane shows it.
    const QRectF back(s * 0.04, s * 0.06, s * 0.66, s * 0.44);
    p.setPen(QPen(QColor(10, 30, 120), outline));
    p.setBrush(QColor(40, 90, 220));
    p.drawPath(bubble(back, false));

    // The answer going out, in front.
    const QRectF front(s * 0.30, s * 0.40, s * 0.66, s * 0.40);
    p.setPen(QPen(QColor(90, 90, 90), outline));
    p.setBrush(QColor(255, 250, 225));
    p.drawPath(bubble(front, true));

    // Lines of text in the answer, on the larger sizes.
    if (size >= 24) {
        p.setPen(QPen(QColor(60, 60, 60), outline, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 2; ++i) {
            const qreal y = front.top() + front.height() * (0.38 + 0.28 * i);
            p.drawLine(QPointF(front.left() + front.width() * 0.2, y),
                       QPointF(front.right() - front.width() * (i == 0 ? 0.2 : 0.4), y));
        }
    }
    return pixmap;
}

}  // namespace

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(drawn(size));
    return icon;
}

}  // namespace chat
