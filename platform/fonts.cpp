/*
 * Builds the forms' dialog font with a sans-serif fallback hint.
 */
#include "platform/fonts.h"

namespace platform {

QFont msSansSerif()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace platform
