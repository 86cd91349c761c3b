/*
 * Turns a database component's Params lines into its attachment's parameter block, which starts
 * with the block's version byte.
 */
#include "firebird/dpb.h"

#include "firebird/paramblock.h"

#include <ibase.h>

namespace fb {

namespace {

// A name missing from this table throws ClientError.
constexpr ParamCode DpbCodes[] = {
    {"user_name", isc_dpb_user_name},
    {"password", isc_dpb_password},
    {"lc_ctype", isc_dpb_lc_ctype},
    {"sql_role_name", isc_dpb_sql_role_name},
};

}  // namespace

QByteArray databaseParameterBlock(const QStringList& params)
{
    return attachmentBlock(QByteArray(1, char(isc_dpb_version1)), params, DpbCodes, "dpb");
}

}  // namespace fb
