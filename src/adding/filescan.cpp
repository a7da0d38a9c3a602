#include "adding/filescan.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

// '*' stands for any run of characters and '?' for one character (compared as whole code
// points); everything else, brackets too, for itself, as on the system the program comes from.
// One backtracking point at a time keeps the work within pattern length × name length, whatever
// pattern is typed.
bool wildcardMatches(const QList<uint> &pattern, const QList<uint> &name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != -1) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

FilePattern::FilePattern(const QString &pattern)
{
    QStringList parts = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    if (parts.isEmpty())
        parts << QStringLiteral("*"); // an empty pattern shows every file
    for (const QString &part : parts) {
        // A separator would reach outside the chosen directory: such a pattern cannot be used.
        if (part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\'))) {
            m_valid = false;
            m_alternatives.clear();
            return;
        }
        Alternative alternative;
        alternative.folded = part.toCaseFolded().toUcs4();
        alternative.bareNameToo = part.endsWith(QStringLiteral(".*"));
        m_alternatives << alternative;
    }
}

bool FilePattern::matches(const QString &name) const
{
    const QString folded = name.toCaseFolded();
    const QList<uint> points = folded.toUcs4();
    for (const Alternative &alternative : m_alternatives) {
        if (wildcardMatches(alternative.folded, points))
            return true;
        // As on the system the program comes from, "x.*" names "x" too: a name without a dot
        // is read as one with an empty extension.
        if (alternative.bareNameToo && !name.contains(QLatin1Char('.'))
            && wildcardMatches(alternative.folded, (folded + QLatin1Char('.')).toUcs4()))
            return true;
    }
    return false;
}

namespace {

namespace fs = std::filesystem;

// The name as the program shows it; empty when the bytes do not survive the round trip through
// the locale's encoding (such a name could not be opened again from its entry).
QString decodedName(const std::string &bytes)
{
    const QByteArray raw = QByteArray::fromStdString(bytes);
    const QString name = QFile::decodeName(raw);
    return QFile::encodeName(name) == raw ? name : QString();
}

} // namespace

DirectoryContents ReadDirectory(const QString &path, bool wantSubdirectories)
{
    DirectoryContents contents;
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return contents; // unreadable or gone: the scan skips it
    contents.readable = true;

    QString directory = path;
    if (!directory.endsWith(QDir::separator()))
        directory += QDir::separator();

    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break; // the directory went away under us: keep what was read
        const fs::directory_entry &entry = *it;
        const std::string bytes = entry.path().filename().native();
        if (bytes.empty() || bytes.front() == '.')
            continue;
        const QString name = decodedName(bytes);
        if (name.isEmpty())
            continue;
        // The entry's type comes with the listing on most file systems, so only links and the
        // few file systems that do not report types cost a status call here.
        std::error_code typeError;
        if (entry.is_symlink(typeError)) {
            if (entry.is_regular_file(typeError))
                contents.fileNames << name;
            continue; // a link to a directory is not followed; a broken link is no file
        }
        if (entry.is_regular_file(typeError))
            contents.fileNames << name;
        else if (wantSubdirectories && entry.is_directory(typeError))
            contents.subdirectories << directory + name;
        // Anything else (device, pipe, socket) is no song.
    }
    return contents;
}

bool EntryCanHoldName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char(' ')))
        return false;
    if (name.contains(QStringLiteral("  ")))
        return false;
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}
