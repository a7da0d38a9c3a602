/*
 * Builds the one-line text of a playlist entry and takes it apart again. FormatEntry puts at least
 * two blanks between name and directory, and EntryPath and EntryTitle cut at the first such pair.
 * No state is kept between calls.
 */
#include "playlist/modplaylist.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const QString kDoubleBlank = QStringLiteral("  ");
}

bool FileSystemIgnoresCase()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

QString FormatEntry(const QString &directory, const QString &fileName)
{
    QString dir = directory;
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    QString name = fileName;
    if (FileSystemIgnoresCase()) {
        name = name.toUpper();
        dir = dir.toUpper();
    }
    // The name is never cut: a cut name would name a file that does not exist.
    const int blanks = name.size() <= 18 ? 20 - name.size() : 2;
    // An 8-character name gets 12 blanks, one of 18 or more gets 2.
    return name + QString(blanks, QLatin1Char(' ')) + dir;
}

bool IsValidEntry(const QString &text)
{
    // One pass over the text rather than a search for each mark: Open List checks every line of
    // a list file of 100,000 entries with this.
    bool doubleBlank = false;
    bool driveRoot = false;
    bool posixRoot = false;
    const QChar *c = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (c[i] == QLatin1Char(' ') && c[i + 1] == QLatin1Char(' ')) {
            // A longer run is met pair by pair, so its last two blanks are the ones tested for a
            // following "/".
            doubleBlank = true;
            if (i + 2 < n && c[i + 2] == QLatin1Char('/'))
                posixRoot = true;
        } else if (c[i] == QLatin1Char(':') && c[i + 1] == QLatin1Char('\\')) {
            driveRoot = true;
        }
    }
#ifdef Q_OS_WIN
    posixRoot = false;
#endif
    return doubleBlank && (driveRoot || posixRoot);
}

QString EntryPath(const QString &entry)
{
    const int p = entry.indexOf(kDoubleBlank);
    if (p < 0)
        return QString();
    int i = p;
    while (i < entry.size() && entry.at(i) == QLatin1Char(' '))
        ++i;
    // Nothing is put between the parts: "/m/" and "a.mid" give "/m/a.mid" only because the
    // directory ends with its separator.
    return entry.mid(i) + entry.left(p);
}

QString EntryTitle(const QString &entry)
{
    const int p = entry.indexOf(kDoubleBlank);
    QString name = p < 0 ? entry : entry.left(p);
    // "a.b.mid" gives "a"; a name starting with a dot gives "".
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString WindowsDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An empty location stays empty; adding the slash would turn it into the root directory.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return QDir::toNativeSeparators(dir);
}
