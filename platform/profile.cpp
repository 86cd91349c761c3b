/*
 * Reads Windows-style INI profiles. readProfile loads a file up to a size limit and decodes it
 * according to its byte-order mark. lookUp then scans the decoded text line by line for a section
 * and key, and profileString applies the default and the buffer cut. getPrivateProfileString works
 * on a file path with code page 1252 byte strings. IniFile maps its Windows path and reads the
 * file once, on construction, and each readString searches that kept text.
 */
#include "platform/profile.h"

#include "platform/paths.h"
#include "platform/settingsfile.h"
#include "platform/text.h"

#include <QStringDecoder>
#include <optional>

namespace platform {

namespace {

// Ctrl-Z counts as a blank: old editors ended text files with it.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f' || u == 0x1a;
}

QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringView unquoted(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

QByteArray cut(QByteArrayView value, int bufferSize)
{
    // Keeps at most bufferSize - 1 bytes, leaving room for a C buffer's terminating zero. With
    // bufferSize 5, "abcdefg" becomes "abcd"; a bufferSize of 0 or less gives an empty result.
    return value.first(qBound(qsizetype(0), qsizetype(bufferSize) - 1, value.size())).toByteArray();
}

// The file's text. Code page 1252 maps every byte to a character of its
// own and back, so an ANSI file's values come out byte for byte.
QString decodeProfile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        // The length after the mark is rounded down to an even count, so an odd trailing byte is
        // dropped rather than decoded as half a character.
        return decoder(QByteArrayView(bytes).sliced(2, (bytes.size() - 2) & ~qsizetype(1)));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    return fromCp1252(bytes);
}

std::optional<QString> readProfile(const QString& path)
{
    const std::optional<QByteArray> bytes = readSettingsFile(path, MaxProfileFileSize);
    if (!bytes)
        return std::nullopt;
    return decodeProfile(*bytes);
}

// The value of key in the first section named section; nullopt when the
// section or key is missing or the key has no '='.
std::optional<QStringView> lookUp(QStringView text, QStringView section, QStringView key)
{
    bool inSection = false;
    qsizetype start = 0;
    // Uses "<=" so a last line without a newline is still read. A CR LF pair yields an empty line
    // between the two characters, and that line is skipped below.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = trimmed(text.sliced(start, end - start));
        start = end + 1;

        if (line.startsWith(u'[')) {
            const qsizetype close = line.lastIndexOf(u']');
            if (close > 0) {
                // A header after the matching section ends the search, so only the first section
                // with the name is read. A "[" with no "]" after it is treated as an ordinary
                // line.
                if (inSection)
                    return std::nullopt;
                inSection = sameName(trimmed(line.sliced(1, close - 1)), section);
                continue;
            }
        }
        if (!inSection || line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // A line without "=" is compared as a whole, so a bare "key" line ends the search with
        // nullopt even if a later line has "key=value".
        if (!sameName(trimmed(equals < 0 ? line : line.first(equals)), key))
            continue;
        if (equals < 0)
            return std::nullopt;
        return unquoted(trimmed(line.sliced(equals + 1)));
    }
    return std::nullopt;
}

// The profile function on the file's text; no text is a missing file.
QByteArray profileString(const std::optional<QString>& text, const QByteArray& section, const QByteArray& key,
                         const QByteArray& defaultValue, int bufferSize)
{
    QByteArrayView fallback = defaultValue;
    // The default's trailing spaces are dropped on every path: "none  " comes back as "none",
    // whether the file or the key is missing.
    while (!fallback.isEmpty() && fallback.back() == ' ')
        fallback.chop(1);

    if (key.isEmpty() || !text)
        return cut(fallback, bufferSize);
    const std::optional<QStringView> value = lookUp(*text, fromCp1252(section), fromCp1252(key));
    return value ? cut(toCp1252(value->toString()), bufferSize) : cut(fallback, bufferSize);
}

}  // namespace

QByteArray getPrivateProfileString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue, const QString& path, int bufferSize)
{
    return profileString(readProfile(path), section, key, defaultValue, bufferSize);
}

IniFile::IniFile(const QString& windowsPath) : text_(readProfile(mapWindowsPath(windowsPath)))
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // A buffer size of 2048 caps every value, and the default, at 2047 bytes.
    return fromCp1252(profileString(text_, toCp1252(section), toCp1252(key), toCp1252(defaultValue), 2048));
}

}  // namespace platform
