#include "adding/songfiles.h"

#include "adding/folderwalk.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Negative, zero or positive as `a` sorts before, with or after `b`, ignoring case and reading
// digit runs as numbers (leading zeros do not count).
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            qsizetype startA = i;
            qsizetype startB = j;
            while (startA + 1 < endA && a[startA] == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0'))
                ++startB;
            // Without leading zeros, the longer run is the larger number; runs of one length
            // compare digit by digit. Any length of number is fine: nothing is converted.
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            const int digits = QStringView(a).mid(startA, lengthA).compare(
                QStringView(b).mid(startB, lengthB));
            if (digits != 0)
                return digits;
            i = endA;
            j = endB;
            continue;
        }
        // The dot comes before every other character, so that a name's extension never
        // decides before its stem does: "song.mid" before "song 2.mid".
        const auto weight = [](QChar c) -> qint64 {
            return c == QLatin1Char('.') ? -1 : qint64(QChar::toCaseFolded(c.unicode()));
        };
        const qint64 x = weight(a[i]);
        const qint64 y = weight(b[j]);
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void sortNames(QStringList &names) { std::sort(names.begin(), names.end(), NameLessThan); }

// Appends the songs of `folder` and its subfolders to `songs`, depth first.
void scanFolder(const QString &folder, QStringList &songs)
{
    FolderWalk walk(folder, sortNames);
    FolderWalk::Folder next;
    while (walk.next(next)) {
        const QString prefix = FolderWalk::prefix(next.path);
        for (const QString &name : walk.take(next, IsSongFileName))
            songs << prefix + name;
    }
}

} // namespace

bool NameLessThan(const QString &a, const QString &b)
{
    const int order = naturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

bool IsSongFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false; // no extension, or a hidden name with nothing before its dot
    const QString suffix = name.mid(dot + 1).toLower();
    static const QStringList kSuffixes = {QStringLiteral("mid"), QStringLiteral("midi"),
                                          QStringLiteral("kar"), QStringLiteral("rmi"),
                                          QStringLiteral("wav")};
    return kSuffixes.contains(suffix);
}

QStringList SongFiles(const QStringList &paths)
{
    QStringList songs;
    for (const QString &path : paths) {
        const QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
        // A folder named here is read even when it is a link: the user chose it.
        if (QFileInfo(native).isDir())
            scanFolder(native, songs);
        else
            songs << native;
    }
    return songs;
}
