#include "app/firstsong.h"

#include "adding/addsongs.h"
#include "app/resume.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "platform/textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

// The resume file's first entry and the one it selects, or nothing when it restores nothing.
struct Peeked {
    QString first;
    QString selected; // empty when the first entry stays selected
};

// Reads the header and the entries up to the stored one, in chunks: a long list is read by
// the window, not here.
std::optional<Peeked> peekResume(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxTextFileBytes())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes;
    QStringList header;
    qsizetype start = 0;
    int index = 0;
    bool headerRead = false;
    for (;;) {
        const QByteArray chunk = file.read(kChunkBytes);
        bytes += chunk;
        const bool atEnd = chunk.size() < kChunkBytes;
        // Only whole lines count, unless the file ends here.
        const qsizetype whole = atEnd ? bytes.size() : bytes.lastIndexOf('\n') + 1;
        if (!headerRead) {
            header.clear();
            start = Resume::SplitHeader(bytes.left(whole), &header);
            if (header.size() < 3 && !atEnd)
                continue;
            if (header.size() < 3 || start >= bytes.size())
                return std::nullopt;
            headerRead = true;
            index = Resume::HeaderValue(header.at(0));
        }
        const ListFiles::Parsed parsed = ListFiles::ParseListFile(bytes.mid(start, whole - start));
        const int wanted = std::max(index, 0) + 1;
        if (parsed.entries.size() >= wanted || parsed.invalidLine || atEnd) {
            if (parsed.entries.isEmpty())
                return std::nullopt;
            Peeked peeked;
            peeked.first = EntryPath(parsed.entries.first());
            // An index outside the list, or a line that ended the reading before it, leaves
            // the first entry selected.
            if (index > 0 && index < parsed.entries.size())
                peeked.selected = EntryPath(parsed.entries.at(index));
            return peeked;
        }
        if (file.size() > 0 && bytes.size() >= file.size())
            return std::nullopt;
    }
}

} // namespace

QString EarlyResumePath()
{
    // The generic location needs no application name, which is not set yet.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::toNativeSeparators(dir + QStringLiteral("/Lyrette/LyrtRes.dat"));
}

EarlyStart::FirstSong FindFirstSong(const QString &resumePath, const QStringList &paths)
{
    EarlyStart::FirstSong song;
    const std::optional<Peeked> resumed = peekResume(resumePath);
    // The command line's first file plays last of all, once the resumed list is in.
    if (!paths.isEmpty()) {
        const QFileInfo given(paths.first());
        if (given.isFile()) {
            // As the list will hold it: the player is asked for the entry's path.
            song.path = EntryPath(AddSongs::entryForPath(given.absoluteFilePath()));
            song.early = !resumed && !song.path.isEmpty();
            return song;
        }
    }
    if (!resumed)
        return song;
    song.path = resumed->selected.isEmpty() ? resumed->first : resumed->selected;
    song.early = resumed->selected.isEmpty() && paths.isEmpty();
    return song;
}
