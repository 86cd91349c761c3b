#include "firebird/paramblock.h"

#include "firebird/errors.h"

#include <algorithm>

namespace fb {

namespace {

// One "name=value" line of a component's Params.
struct ParamLine {
    QString name;   // lower case, blanks around it removed
    QString value;  // as written after the first "="
};

ParamLine splitParamLine(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {line.trimmed().toLower(), QString()};
    return {line.left(equals).trimmed().toLower(), line.mid(equals + 1)};
}

}  // namespace

const ParamCode* findParamCode(std::span<const ParamCode> codes, const QString& name)
{
    const auto found = std::find_if(codes.begin(), codes.end(),
                                    [&](const ParamCode& entry) { return name == QLatin1String(entry.name); });
    return found == codes.end() ? nullptr : &*found;
}

QByteArray attachmentBlock(QByteArray header, const QStringList& params, std::span<const ParamCode> codes,
                           const char* kind)
{
    const QString prefix = QString::fromLatin1(kind);
    QByteArray block = std::move(header);
    for (const QString& line : params) {
        if (line.trimmed().isEmpty())
            continue;
        const ParamLine param = splitParamLine(line);
        const ParamCode* known = findParamCode(codes, param.name);
        if (!known)
            throw ClientError(
                QStringLiteral("%1 Constant (isc_%2_%3) is unknown").arg(prefix.toUpper(), prefix, param.name));
        // The client library reads names and passwords in the system's own
        // encoding (the ANSI code page on Windows, UTF-8 here).
        const QByteArray value = param.value.toLocal8Bit();
        // The value is never named in the message: it may be the password.
        if (value.size() > 255)
            throw ClientError(QStringLiteral("%1 value of isc_%2_%3 is longer than 255 bytes")
                                  .arg(prefix.toUpper(), prefix, param.name));
        block.append(known->code);
        block.append(char(value.size()));
        block.append(value);
    }
    return block;
}

}  // namespace fb
