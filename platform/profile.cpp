#include "platform/profile.h"

#include "platform/paths.h"
#include "platform/settingsfile.h"
#include "platform/text.h"

#include <optional>

namespace platform {

namespace {

// Ctrl-Z counts as a blank: old editors ended text files with it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool sameName(QByteArrayView a, const QByteArray& b)
{
    return fromCp1252(a.toByteArray()).compare(fromCp1252(b), Qt::CaseInsensitive) == 0;
}

QByteArrayView unquoted(QByteArrayView value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

QByteArray cut(QByteArrayView value, int bufferSize)
{
    return value.first(qBound(qsizetype(0), qsizetype(bufferSize) - 1, value.size())).toByteArray();
}

// The value of key in the first section named section; nullopt when the
// section or key is missing or the key has no '='.
std::optional<QByteArray> lookUp(const QByteArray& text, const QByteArray& section, const QByteArray& key)
{
    bool inSection = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArrayView line = trimmed(QByteArrayView(text).sliced(start, end - start));
        start = end + 1;

        if (line.startsWith('[')) {
            const qsizetype close = line.lastIndexOf(']');
            if (close > 0) {
                if (inSection)
                    return std::nullopt;
                inSection = sameName(trimmed(line.sliced(1, close - 1)), section);
                continue;
            }
        }
        if (!inSection || line.isEmpty() || line.startsWith(';'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (!sameName(trimmed(equals < 0 ? line : line.first(equals)), key))
            continue;
        if (equals < 0)
            return std::nullopt;
        return unquoted(trimmed(line.sliced(equals + 1))).toByteArray();
    }
    return std::nullopt;
}

// The profile function on the file's text; no text is a missing file.
QByteArray profileString(const std::optional<QByteArray>& text, const QByteArray& section, const QByteArray& key,
                         const QByteArray& defaultValue, int bufferSize)
{
    QByteArrayView fallback = defaultValue;
    while (!fallback.isEmpty() && fallback.back() == ' ')
        fallback.chop(1);

    if (key.isEmpty() || !text)
        return cut(fallback, bufferSize);
    const std::optional<QByteArray> value = lookUp(*text, section, key);
    return cut(value ? QByteArrayView(*value) : fallback, bufferSize);
}

}  // namespace

QByteArray getPrivateProfileString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue, const QString& path, int bufferSize)
{
    return profileString(readSettingsFile(path, MaxProfileFileSize), section, key, defaultValue, bufferSize);
}

IniFile::IniFile(const QString& windowsPath) : text_(readSettingsFile(mapWindowsPath(windowsPath), MaxProfileFileSize))
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return fromCp1252(profileString(text_, toCp1252(section), toCp1252(key), toCp1252(defaultValue), 2048));
}

}  // namespace platform
