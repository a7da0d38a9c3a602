#include "app/homefolder.h"

#include <QStringDecoder>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool IsValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QByteArray KeepHomeFolderAsGiven()
{
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty() || IsValidUtf8(home))
        return QByteArray();
    const bool configSet = !qgetenv("XDG_CONFIG_HOME").isEmpty();
    const bool dataSet = !qgetenv("XDG_DATA_HOME").isEmpty();
    const bool cacheSet = !qgetenv("XDG_CACHE_HOME").isEmpty();
    if (configSet && dataSet && cacheSet)
        return QByteArray(); // the user's own choice; Qt takes those as they are
    // Kept open for the whole run (and by programs started from here, which inherit it): the
    // name through /proc stays valid as long as the descriptor is.
    const int folder = ::open(home.constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray through = "/proc/self/fd/" + QByteArray::number(folder);
    if (folder < 0 || ::access(through.constData(), F_OK) != 0) {
        if (folder >= 0)
            ::close(folder);
        std::fprintf(stderr,
                     "lyrette: the home folder's name %s is not UTF-8: the settings and the "
                     "resume file cannot be kept\n",
                     home.constData());
        return QByteArray();
    }
    if (!configSet)
        qputenv("XDG_CONFIG_HOME", through + "/.config");
    if (!dataSet)
        qputenv("XDG_DATA_HOME", through + "/.local/share");
    if (!cacheSet) // the loudness measurements
        qputenv("XDG_CACHE_HOME", through + "/.cache");
    return through;
}
