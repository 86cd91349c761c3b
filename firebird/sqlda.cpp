/*
 * Allocates the descriptor area with calloc so its entries start zeroed, and keeps a data buffer
 * and an indicator per variable beside it. allocateBuffers and setValue point each XSQLVAR's
 * sqldata and sqlind into this storage, so those pointers hold only while this Sqlda lives.
 */
#include "firebird/sqlda.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace fb {

void Sqlda::Free::operator()(XSQLDA* da) const { std::free(da); }

Sqlda::Sqlda(int capacity)
{
    // A capacity below one still gets one entry, because sqln counts what the area can hold.
    const int entries = capacity < 1 ? 1 : capacity;
    da_.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(entries))));
    if (!da_)
        throw std::bad_alloc();
    da_->version = SQLDA_VERSION1;
    da_->sqln = ISC_SHORT(entries);
    data_.resize(entries);
    indicators_.reset(new ISC_SHORT[entries]());
}

void Sqlda::allocateBuffers()
{
    for (int i = 0; i < count(); ++i) {
        XSQLVAR& v = var(i);
        // A zero or negative described length still gets one byte, so sqldata points at real
        // storage. SQL_VARYING adds room for its two-byte length word in front of the text.
        std::size_t size = v.sqllen > 0 ? std::size_t(v.sqllen) : 1;
        if ((v.sqltype & ~1) == SQL_VARYING)
            size += sizeof(ISC_SHORT);
        data_[i].assign(size, 0);
        v.sqldata = data_[i].data();
        // Zero means not NULL until a fetch writes the indicator.
        indicators_[i] = 0;
        v.sqlind = &indicators_[i];
    }
}

void Sqlda::setValue(int index, short sqltype, short subtype, const QByteArray& data, short length, bool null)
{
    XSQLVAR& v = var(index);
    // Every variable takes NULL, whatever the server described.
    v.sqltype = ISC_SHORT(sqltype | 1);
    v.sqlsubtype = subtype;
    v.sqlscale = 0;
    v.sqllen = length;
    // Room for the described length and a two-byte length word in front,
    // whatever of it the bytes fill.
    const std::size_t room = std::size_t(length > 0 ? length : 0) + sizeof(ISC_SHORT);
    // The buffer takes whichever is larger, so the copy always fits. For example, an ISC_LONG with
    // length 4 needs room 6 against 4 data bytes, and gets 6 bytes.
    data_[index].assign(std::max(room, std::size_t(data.size())), 0);
    std::memcpy(data_[index].data(), data.constData(), std::size_t(data.size()));
    v.sqldata = data_[index].data();
    indicators_[index] = null ? -1 : 0;
    v.sqlind = &indicators_[index];
}

}  // namespace fb
