#include "playlist/droppedfiles.h"

#include "playlist/localfile.h"

#include <QMimeData>
#include <QUrl>

namespace {

// The names in a plain text, or none when any line is something else.
QStringList namesInText(const QString &text)
{
    QStringList names;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // A name may start or end with a blank, so the line is taken as it is. A line that
        // names nothing, or is no path or file URI, makes the text something else than a list
        // of files; a FIFO or another computer's file is named, and refused, later.
        switch (CheckLocalFile(line).kind) {
        case LocalFile::Kind::Missing:
        case LocalFile::Kind::NotLocal:
        case LocalFile::Kind::Relative:
            return {};
        default:
            names << line;
        }
    }
    return names;
}

} // namespace

QStringList DroppedPaths(const QMimeData *data)
{
    if (!data)
        return {};
    if (data->hasUrls()) {
        QStringList names;
        for (const QUrl &url : data->urls())
            if (url.isValid() && !url.isEmpty())
                names << url.toString(QUrl::FullyEncoded);
        // A list of URLs is never read again as text: its text is the same URLs.
        return names;
    }
    return data->hasText() ? namesInText(data->text()) : QStringList();
}
