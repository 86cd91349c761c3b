#pragma once
// The attachment blocks (of a database, of the services manager) made from
// a component's "name=value" Params lines, and the name tables of the
// parameter blocks.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <span>

namespace fb {

struct ParamCode {
    const char* name;  // as written in Params, without "isc_dpb_" and the like
    char code;
};

// The entry of that name; nullptr when there is none.
const ParamCode* findParamCode(std::span<const ParamCode> codes, const QString& name);

// header, then each line that is not blank as its name's code, one length
// byte and the value. kind ("dpb", "spb") names the block in the messages,
// as in "DPB Constant (isc_dpb_x) is unknown"; an unknown name or a value
// over 255 bytes throws ClientError.
QByteArray attachmentBlock(QByteArray header, const QStringList& params, std::span<const ParamCode> codes,
                           const char* kind);

}  // namespace fb
