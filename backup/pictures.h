#pragma once
// The program's pictures, drawn when first asked for.
#include <QIcon>
#include <QPixmap>

namespace backup {

// Image1: a database and a clock, 149 x 151.
QPixmap backupPicture();
// sbSair: an open door with an arrow leaving it, 30 x 30.
QPixmap exitGlyph();
// The window's and the taskbar's icon.
QIcon programIcon();

}  // namespace backup
