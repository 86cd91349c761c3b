#pragma once
// The services parameter blocks: the one of the attachment and the request
// buffer of a service start.
#include <QByteArray>
#include <QStringList>

namespace fb {

// isc_spb_version, isc_spb_current_version, then user_name and password
// from "name=value" lines, in the system's own encoding (UTF-8 here); any
// other name throws ClientError.
QByteArray serviceAttachBlock(const QStringList& params);

class ServiceRequest {
public:
    explicit ServiceRequest(char action) : buffer_(1, action) {}
    // Strings carry a two-byte length, numbers four bytes, both low byte
    // first.
    void addString(char item, const QByteArray& value);
    void addNumber(char item, quint32 value);
    void addFlag(char item) { buffer_.append(item); }
    const QByteArray& buffer() const { return buffer_; }

private:
    QByteArray buffer_;
};

}  // namespace fb
