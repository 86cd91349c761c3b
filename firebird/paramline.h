#pragma once
// The "name=value" lines of a component's Params.
#include <QString>

namespace fb {

struct ParamLine {
    QString name;   // lower case, blanks around it removed
    QString value;  // as written after the first "="
};

inline ParamLine splitParamLine(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {line.trimmed().toLower(), QString()};
    return {line.left(equals).trimmed().toLower(), line.mid(equals + 1)};
}

}  // namespace fb
