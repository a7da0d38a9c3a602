#include "playlist/textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Every line in UTF-8 with CR LF after it. ASCII, the common case, is copied as it is: a list of
// 100,000 entries is encoded without a temporary per line.
QByteArray encodedLines(const QStringList &lines)
{
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString &line : lines) {
        const bool ascii = std::all_of(line.cbegin(), line.cend(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            const qsizetype start = bytes.size();
            bytes.resize(start + line.size());
            char *out = bytes.data() + start;
            for (QChar c : line)
                *out++ = char(c.unicode());
        } else {
            bytes += line.toUtf8();
        }
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

bool ReadTextLines(const QString &path, QStringList *lines, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    lines->clear();
    const QString text = QString::fromUtf8(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        if (stop > start && text.at(stop - 1) == QLatin1Char('\r'))
            --stop;
        qsizetype first = start;
        while (first < stop && isBlank(text.at(first)))
            ++first;
        lines->append(text.mid(first, stop - first));
        start = end + 1;
    }
    return true;
}

bool SaveTextLines(const QString &path, const QStringList &lines, QString *error,
                   MissingFolder missing)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (missing == MissingFolder::Create && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("The folder %1 cannot be created.")
                            .arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    const QByteArray bytes = encodedLines(lines);
    // Unbuffered, so that a write cut short (a full disk) shows here and not in a flush at commit
    // time, where it would still let a truncated file replace the previous one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error, file.errorString());
        return false;
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        // A short write is followed by one more, which fails with the reason.
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            setError(error, file.errorString());
            file.cancelWriting();
            return false;
        }
        written += n;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}
