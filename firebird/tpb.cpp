/*
 * Turns parameter words into transaction parameter block bytes. Each word is trimmed, lowercased
 * and looked up, and its code is appended after a single version byte. A word that is not in the
 * table throws, naming the word.
 */
#include "firebird/tpb.h"

#include "firebird/errors.h"
#include "firebird/paramblock.h"

#include <ibase.h>

namespace fb {

namespace {

constexpr ParamCode TpbWords[] = {
    {"consistency", isc_tpb_consistency},
    {"concurrency", isc_tpb_concurrency},
    {"shared", isc_tpb_shared},
    {"protected", isc_tpb_protected},
    {"exclusive", isc_tpb_exclusive},
    {"wait", isc_tpb_wait},
    {"nowait", isc_tpb_nowait},
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"read_committed", isc_tpb_read_committed},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"no_auto_undo", isc_tpb_no_auto_undo},
};

}  // namespace

QByteArray transactionParameterBlock(const QStringList& words)
{
    QByteArray tpb;
    for (const QString& raw : words) {
        const QString word = raw.trimmed().toLower();
        // Blank words are skipped, so a list of only blanks still gives an empty block.
        if (word.isEmpty())
            continue;
        const ParamCode* known = findParamCode(TpbWords, word);
        if (!known)
            throw ClientError(QStringLiteral("TPB Constant (isc_tpb_%1) is unknown").arg(word));
        // The version byte goes in only before the first code, so no words leave the block empty.
        if (tpb.isEmpty())
            tpb.append(char(isc_tpb_version3));
        tpb.append(known->code);
    }
    return tpb;
}

}  // namespace fb
