/*
 * Paints the program's pictures with QPainter into a new pixmap on each call. The drum and the
 * clock helpers take a painter and a rect or a centre, so the same shapes make the 149 x 151
 * window picture and, scaled, each icon size; the exit glyph is drawn on its own.
 */
#include "backup/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace backup {

namespace {

const QColor DiskBlue(40, 90, 170);
const QColor DiskLight(120, 170, 230);
const QColor ArrowGreen(0, 140, 60);

// A database drum filling rect: a cylinder with two seams.
void drawDatabase(QPainter& p, const QRectF& rect)
{
    // The caps are ellipses 22% of the drum's height; for the window picture that is 104 * 0.22 =
    // 22.88.
    const qreal capHeight = rect.height() * 0.22;
    QLinearGradient body(rect.topLeft(), rect.topRight());
    body.setColorAt(0.0, DiskBlue.darker(130));
    body.setColorAt(0.45, DiskLight);
    body.setColorAt(1.0, DiskBlue.darker(150));

    QPainterPath drum;
    drum.moveTo(rect.left(), rect.top() + capHeight / 2);
    drum.lineTo(rect.left(), rect.bottom() - capHeight / 2);
    // Qt angles run counter-clockwise, so 180 to 360 traces the bottom cap's lower, visible edge.
    drum.arcTo(QRectF(rect.left(), rect.bottom() - capHeight, rect.width(), capHeight), 180, 180);
    drum.lineTo(rect.right(), rect.top() + capHeight / 2);
    // A sweep of -180 from the right end goes clockwise along the top cap's lower edge back to the
    // left side, closing the outline.
    drum.arcTo(QRectF(rect.left(), rect.top(), rect.width(), capHeight), 0, -180);
    p.setPen(QPen(DiskBlue.darker(200), 1.2));
    p.setBrush(body);
    p.drawPath(drum);

    p.setBrush(Qt::NoBrush);
    // Drawn at one and two thirds of the height; drawArc counts sixteenths of a degree, so 180 *
    // 16 is a half turn, the front edge of each seam.
    for (qreal seam : {rect.height() / 3, rect.height() * 2 / 3})
        p.drawArc(QRectF(rect.left(), rect.top() + seam - capHeight / 2, rect.width(), capHeight), 180 * 16,
                  180 * 16);
    // The top cap is filled last so that it lies over the body and the seam lines.
    p.setBrush(DiskLight.lighter(115));
    p.drawEllipse(QRectF(rect.left(), rect.top(), rect.width(), capHeight));
}

void drawClock(QPainter& p, const QPointF& centre, qreal radius)
{
    p.setPen(QPen(QColor(60, 60, 60), radius / 10));
    p.setBrush(QColor(255, 252, 235));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(60, 60, 60), radius / 16));
    for (int hour = 0; hour < 12; ++hour) {
        // Twelve ticks, 30 degrees apart; (sin, -cos) puts 0 degrees at the top because y grows
        // downwards.
        const qreal angle = qDegreesToRadians(hour * 30.0);
        const QPointF direction(qSin(angle), -qCos(angle));
        p.drawLine(centre + direction * radius * 0.78, centre + direction * radius * 0.9);
    }
    p.setPen(QPen(QColor(30, 30, 30), radius / 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -radius * 0.62));  // twelve o'clock
    p.drawLine(centre, centre + QPointF(radius * 0.45, radius * 0.1));
}

}  // namespace

QPixmap backupPicture()
{
    // Memo1 is laid out below this height: 343 - 2 - 151 leaves it 190 high.
    QPixmap picture(149, 151);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    drawDatabase(p, QRectF(14, 20, 78, 104));
    // The clock's top is at 104 - 34 = 70, just below the arrowhead's tip at 68.
    drawClock(p, QPointF(104, 104), 34);

    // the arrow from the database to the clock: the copy being written
    p.setPen(QPen(ArrowGreen, 6, Qt::SolidLine, Qt::RoundCap));
    // From the drum's right side at x 84 across to x 118, then down towards the clock.
    p.drawLine(QPointF(84, 36), QPointF(118, 36));
    p.drawLine(QPointF(118, 36), QPointF(118, 58));
    p.setPen(Qt::NoPen);
    p.setBrush(ArrowGreen);
    p.drawPolygon(QPolygonF({QPointF(108, 56), QPointF(128, 56), QPointF(118, 68)}));
    return picture;
}

QPixmap exitGlyph()
{
    QPixmap glyph(30, 30);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 30), 1.5));
    p.setBrush(QColor(200, 150, 90));
    p.drawRect(QRectF(3, 3, 14, 24));  // door frame
    p.setBrush(QColor(150, 95, 45));
    p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(11, 6), QPointF(11, 29), QPointF(3, 27)}));  // open leaf
    p.setPen(QPen(QColor(190, 20, 20), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(14, 15), QPointF(27, 15));
    p.drawPolyline(QPolygonF({QPointF(22, 10), QPointF(27, 15), QPointF(22, 20)}));
    return glyph;
}

QIcon programIcon()
{
    QIcon icon;
    // One pixmap for each of 16, 32 and 48; at 16 the drum is 9.6 x 12.8 and the clock's radius
    // 4.32.
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawDatabase(p, QRectF(size * 0.08, size * 0.05, size * 0.6, size * 0.8));
        drawClock(p, QPointF(size * 0.7, size * 0.7), size * 0.27);
        // The painter is ended before the pixmap is added, so its drawing is finished on the copy
        // the icon keeps.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace backup
