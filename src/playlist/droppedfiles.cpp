#include "playlist/droppedfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

QString nativePath(const QString &path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }

// The paths in a plain text, or none when any line is something else.
QStringList pathsInText(const QString &text)
{
    QStringList paths;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        QString path = line;
        if (line.startsWith(QLatin1String("file:"))) {
            const QUrl url(line);
            if (!url.isLocalFile())
                return {};
            path = url.toLocalFile();
        }
        // A name may start or end with a blank, so the line is taken as it is.
        if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
            return {};
        paths << nativePath(path);
    }
    return paths;
}

} // namespace

QStringList DroppedPaths(const QMimeData *data)
{
    if (!data)
        return {};
    if (data->hasUrls()) {
        QStringList paths;
        for (const QUrl &url : data->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths << nativePath(url.toLocalFile());
        // A list of URLs is never read again as text: its text is the same URLs.
        return paths;
    }
    return data->hasText() ? pathsInText(data->text()) : QStringList();
}
