/*
 * Walks an information reply by narrowing rest_ past each cluster it hands out; any stop (end,
 * cut, short or overlong cluster) sets stopped_, after which next() and flag() give nothing more.
 */
#include "firebird/inforeply.h"

#include <ibase.h>

namespace fb {

std::optional<InfoReply::Cluster> InfoReply::next()
{
    if (stopped_)
        return std::nullopt;
    // Cleared again only once a whole cluster is read, so a failed read stops the reader.
    stopped_ = true;
    if (rest_.isEmpty())
        return std::nullopt;
    const char item = rest_.front();
    if (item == isc_info_end) {
        ended_ = true;
        return std::nullopt;
    }
    // A cut reply ends in isc_info_truncated, which carries no length.
    if (item == isc_info_truncated || rest_.size() < 3)
        return std::nullopt;
    // Low byte first: length bytes 0x10 0x01 give 16 + 256 = 272.
    const qsizetype length = qsizetype(uchar(rest_[1])) | qsizetype(uchar(rest_[2])) << 8;
    if (length > rest_.size() - 3)
        return std::nullopt;
    const Cluster cluster{item, rest_.sliced(3, length)};
    rest_ = rest_.sliced(3 + length);
    stopped_ = false;
    return cluster;
}

bool InfoReply::flag(char item)
{
    if (stopped_ || rest_.isEmpty() || rest_.front() != item)
        return false;
    rest_ = rest_.sliced(1);
    return true;
}

qint32 InfoReply::integer(QByteArrayView data)
{
    if (data.isEmpty() || data.size() > 4)
        return 0;
    const qsizetype last = data.size() - 1;
    quint32 value = 0;
    for (qsizetype i = 0; i < last; ++i)
        value |= quint32(uchar(data[i])) << (8 * i);
    // The last byte is sign-extended, so the single byte 0xFF gives -1, while the bytes FF 7F give
    // 32767.
    value |= quint32(qint32(qint8(data[last]))) << (8 * last);
    return qint32(value);
}

}  // namespace fb
