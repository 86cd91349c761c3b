/*
 * Owns one status vector, zeroed at construction. Library calls write into it through data().
 * failed() tests its first cluster, and check() turns an error into an InterBaseError carrying the
 * interpreted message lines and every isc_arg_gds code.
 */
#include "firebird/status.h"

#include "firebird/client.h"
#include "firebird/errors.h"

#include <QStringList>
#include <cstring>

namespace fb {

Status::Status() { std::memset(vector_, 0, sizeof vector_); }

// An error has isc_arg_gds first and a nonzero code right after it.
bool Status::failed() const { return vector_[0] == isc_arg_gds && vector_[1] != 0; }

QString Status::message() const
{
    QStringList lines;
    const ISC_STATUS* cursor = vector_;
    char line[1024];
    for (;;) {
        std::memset(line, 0, sizeof line);
        // fb_interpret moves the cursor past one message per call and returns 0 or less when no
        // message is left.
        if (ClientLibrary::instance().fb_interpret(line, sizeof line, &cursor) <= 0)
            break;
        lines << QString::fromLocal8Bit(line);
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<long> Status::gdsCodes() const
{
    std::vector<long> codes;
    // Walks the type/value pairs up to isc_arg_end, never past the array's end.
    for (const ISC_STATUS* p = vector_; p < vector_ + ISC_STATUS_LENGTH && *p != isc_arg_end;) {
        const ISC_STATUS type = *p++;
        if (type == isc_arg_gds)
            codes.push_back(long(*p));
        // A counted string carries its length and its address.
        p += type == isc_arg_cstring ? 2 : 1;
    }
    return codes;
}

void Status::check() const
{
    if (failed())
        throw InterBaseError(message(), gdsCodes());
}

// The call's return value is ignored; only the vector decides.
void Status::check(ISC_STATUS) const { check(); }

}  // namespace fb
