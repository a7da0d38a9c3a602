/*
 * One listing of the song's folder yields at most one path, which then passes the same empty check
 * and path cleaning as the two the caller gives; no state is kept between calls.
 */
#include "media/soundfontchoice.h"

#include <QDir>
#include <QFileInfo>

QString SoundFontBesideSong(const QString &songPath)
{
    if (songPath.isEmpty())
        return {};
    const QFileInfo song(songPath);
    const QDir folder = song.absoluteDir();
    // Name filters match in any case unless told otherwise: Song.SF2 counts too.
    const QStringList fonts = folder.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.sf3")},
                                               QDir::Files, QDir::Name);
    // Only the last extension is cut: a.b.mid gives a.b, which a.b.sf2 matches and a.sf2 does not.
    const QString base = song.completeBaseName();
    // With the suffix as the outer loop, Song.SF2 wins over Song.sf3 whatever order the listing
    // has.
    for (const QLatin1String suffix : {QLatin1String("sf2"), QLatin1String("sf3")}) {
        for (const QString &name : fonts) {
            const QFileInfo font(name);
            if (font.completeBaseName() == base
                && font.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
                return folder.absoluteFilePath(name);
        }
    }
    return fonts.size() == 1 ? folder.absoluteFilePath(fonts.first()) : QString();
}

QStringList SoundFontCandidates(const QString &songPath, const QString &chosen,
                                const QString &systemDefault)
{
    QStringList candidates;
    for (const QString &path : {SoundFontBesideSong(songPath), chosen, systemDefault}) {
        if (path.isEmpty())
            continue;
        // Repeats are found by spelling: /a/../b.sf2 and /b.sf2 become one entry, a link and its
        // target stay two.
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!candidates.contains(clean))
            candidates << clean;
    }
    return candidates;
}
