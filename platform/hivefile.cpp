#include "platform/hivefile.h"

#include "platform/settingsfile.h"
#include "platform/text.h"

#include <QStringConverter>
#include <QStringList>
#include <QtEndian>
#include <cctype>
#include <optional>

namespace platform {

namespace {

// Names are matched as the programs' ANSI calls see them: in Windows-1252
// (so a character the code page lacks is '?' on both sides), without
// regard to letter case.
QString matchName(const QString& name)
{
    return fromCp1252(toCp1252(name)).toCaseFolded();
}

QString matchPath(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << matchName(part);
    return parts.join(QLatin1Char('\\'));
}

// Whether the first line, blanks aside, is that header.
bool hasHeader(const QByteArray& bytes, QByteArrayView header)
{
    qsizetype start = 0;
    while (start < bytes.size() && std::isspace(uchar(bytes[start])))
        ++start;
    const QByteArrayView rest = QByteArrayView(bytes).sliced(start);
    return rest.startsWith(header) && (rest.size() == header.size() || std::isspace(uchar(rest[header.size()])));
}

// A byte order mark says what the file holds. Without one, a REGEDIT4 file is
// in the ANSI code page, as regedit writes it. regedit writes version 5 files
// in UTF-16LE only, so one in eight bits was made by hand, in UTF-8; when its
// bytes cannot be UTF-8 (an editor's ANSI save), it is ANSI, as regedit reads
// a file without a mark.
QString decodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    if (hasHeader(bytes, "REGEDIT4"))
        return fromCp1252(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? fromCp1252(bytes) : text;
}

// The lines of the file with the continuations of long hex lists (a
// trailing backslash) joined. Only the line at hand is trimmed, never the
// value joined so far: a list of many lines reads in linear time.
QStringList logicalLines(const QString& text)
{
    QStringList lines;
    QString pending;
    bool continuing = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView part = continuing ? line.trimmed() : line;
        const QStringView end = part.trimmed();
        continuing = end.endsWith(QLatin1Char('\\'));
        if (continuing) {
            pending += end.chopped(1);
            continue;
        }
        pending += part;
        lines << pending;
        pending.clear();
    }
    if (!pending.isEmpty())
        lines << pending;
    return lines;
}

// A quoted name or string starting at text[pos] == '"', with the export
// format's escapes \\ and \" undone; pos is left after the closing quote.
std::optional<QString> quoted(const QString& text, qsizetype& pos)
{
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c == QLatin1Char('\\') && pos + 1 < text.size()
            && (text[pos + 1] == QLatin1Char('\\') || text[pos + 1] == QLatin1Char('"')))
            ++pos;
        out += text[pos];
    }
    return std::nullopt;
}

std::optional<QByteArray> hexList(QStringView list)
{
    QByteArray bytes;
    bytes.reserve(list.size() / 3 + 1);
    for (const QStringView item : list.tokenize(QLatin1Char(','))) {
        const QStringView digits = item.trimmed();
        if (digits.isEmpty())
            continue;
        bool ok = false;
        const uint byte = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 2)
            return std::nullopt;
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

RegistryType typeOfNumber(uint number)
{
    switch (number) {
    case 0: return RegistryType::None;
    case 1: return RegistryType::String;
    case 2: return RegistryType::ExpandString;
    case 3: return RegistryType::Binary;
    case 4: return RegistryType::DWord;
    case 7: return RegistryType::MultiString;
    case 0xb: return RegistryType::QWord;
    default: return RegistryType::Other;
    }
}

bool isStringType(RegistryType type)
{
    return type == RegistryType::String || type == RegistryType::ExpandString
           || type == RegistryType::MultiString;
}

// The data part of a value line: "text", dword:n, hex:.. or hex(N):..
std::optional<RegistryHive::Value> parseData(const QString& data, bool unicodeHive)
{
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        const std::optional<QString> text = quoted(data, pos);
        if (!text || !data.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        return RegistryHive::Value{RegistryType::String, toCp1252(*text) + '\0'};
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6);
        bool ok = false;
        const quint32 number = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8)
            return std::nullopt;
        QByteArray bytes(4, '\0');
        qToLittleEndian(number, bytes.data());
        return RegistryHive::Value{RegistryType::DWord, bytes};
    }
    if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype colon = data.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString kind = data.mid(3, colon - 3);
    RegistryType type = RegistryType::Binary;
    if (!kind.isEmpty()) {
        if (!kind.startsWith(QLatin1Char('(')) || !kind.endsWith(QLatin1Char(')')))
            return std::nullopt;
        bool ok = false;
        type = typeOfNumber(kind.mid(1, kind.size() - 2).toUInt(&ok, 16));
        if (!ok)
            return std::nullopt;
    }
    std::optional<QByteArray> bytes = hexList(QStringView(data).sliced(colon + 1));
    if (!bytes)
        return std::nullopt;
    // Version 5 files hold the strings as the registry keeps them, in
    // UTF-16LE; the ANSI functions hand them out in the code page.
    if (unicodeHive && isStringType(type)) {
        QStringDecoder decoder(QStringConverter::Utf16LE,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        *bytes = toCp1252(decoder(bytes->first(bytes->size() & ~qsizetype(1))));
    }
    return RegistryHive::Value{type, *bytes};
}

}  // namespace

std::unique_ptr<RegistryHive> RegistryHive::load(const QString& path, const QString& rootName)
{
    const std::optional<QByteArray> bytes = readSettingsFile(path, MaxHiveFileSize);
    if (!bytes)
        return nullptr;
    const QStringList lines = logicalLines(decodeFile(*bytes));

    qsizetype first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    if (first == lines.size())
        return nullptr;
    const QString header = lines[first].trimmed();
    const bool unicodeHive = header == QLatin1String("Windows Registry Editor Version 5.00");
    if (!unicodeHive && header != QLatin1String("REGEDIT4"))
        return nullptr;

    auto hive = std::make_unique<RegistryHive>();
    hive->keys_.insert(QString(), {});
    std::optional<QString> current;  // none: outside the root, or a deletion
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current.reset();
            const QString key = line.mid(1, line.size() - 2);
            const bool underRoot = key.startsWith(rootName, Qt::CaseInsensitive)
                                   && (key.size() == rootName.size() || key[rootName.size()] == QLatin1Char('\\'));
            if (!underRoot)
                continue;
            current = matchPath(key.mid(rootName.size()));
            QStringList parts = current->split(QLatin1Char('\\'), Qt::SkipEmptyParts);
            for (; !parts.isEmpty(); parts.removeLast())
                hive->keys_[parts.join(QLatin1Char('\\'))];
            continue;
        }
        if (!current || !(line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@'))))
            continue;

        QString name;
        qsizetype pos = 1;
        if (line.startsWith(QLatin1Char('"'))) {
            pos = 0;
            const std::optional<QString> quotedName = quoted(line, pos);
            if (!quotedName)
                continue;
            name = *quotedName;
        }
        const QString rest = line.mid(pos).trimmed();
        if (!rest.startsWith(QLatin1Char('=')))
            continue;
        // "Name"=- deletes a value on import; an export has nothing to delete.
        if (const std::optional<Value> value = parseData(rest.mid(1).trimmed(), unicodeHive))
            hive->keys_[*current].insert(matchName(name), *value);
    }
    return hive;
}

bool RegistryHive::hasKey(const QString& keyPath) const
{
    return keys_.contains(matchPath(keyPath));
}

const RegistryHive::Value* RegistryHive::value(const QString& keyPath, const QString& name) const
{
    const auto key = keys_.constFind(matchPath(keyPath));
    if (key == keys_.cend())
        return nullptr;
    const auto found = key->constFind(matchName(name));
    return found == key->cend() ? nullptr : &*found;
}

}  // namespace platform
