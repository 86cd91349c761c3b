#include "firebird/dpb.h"

#include "firebird/errors.h"
#include "firebird/paramline.h"

#include <ibase.h>

namespace fb {

namespace {

struct DpbName {
    const char* name;
    char code;
};

constexpr DpbName DpbNames[] = {
    {"user_name", isc_dpb_user_name},
    {"password", isc_dpb_password},
    {"lc_ctype", isc_dpb_lc_ctype},
    {"sql_role_name", isc_dpb_sql_role_name},
};

}  // namespace

QByteArray databaseParameterBlock(const QStringList& params)
{
    QByteArray dpb(1, char(isc_dpb_version1));
    for (const QString& line : params) {
        if (line.trimmed().isEmpty())
            continue;
        const ParamLine param = splitParamLine(line);
        const DpbName* known = nullptr;
        for (const DpbName& entry : DpbNames) {
            if (param.name == QLatin1String(entry.name))
                known = &entry;
        }
        if (!known)
            throw ClientError(QStringLiteral("DPB Constant (isc_dpb_%1) is unknown").arg(param.name));
        // The client library reads names and passwords in the system's own
        // encoding (the ANSI code page on Windows, UTF-8 here).
        const QByteArray value = param.value.toLocal8Bit();
        // The value is never named in the message: it may be the password.
        if (value.size() > 255)
            throw ClientError(QStringLiteral("DPB value of isc_dpb_%1 is longer than 255 bytes").arg(param.name));
        dpb.append(known->code);
        dpb.append(char(value.size()));
        dpb.append(value);
    }
    return dpb;
}

}  // namespace fb
