#include "playlist/localfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

namespace {

// The host part of a file: URI that stands for this computer.
bool isThisHost(const QString &host)
{
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
           || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

LocalFile checkPath(const QString &path)
{
    LocalFile file;
    file.path = QDir::toNativeSeparators(QDir::cleanPath(path));
    // QFileInfo follows links: a link to a song is a song, a link to nothing names nothing.
    const QFileInfo info(file.path);
    if (info.isDir())
        file.kind = LocalFile::Kind::Folder;
    else if (info.isFile())
        file.kind = LocalFile::Kind::File; // a regular file: not a device, FIFO or socket
    else if (info.exists())
        file.kind = LocalFile::Kind::NotAFile;
    else
        file.kind = LocalFile::Kind::Missing;
    return file;
}

} // namespace

QString LocalFile::reason() const
{
    switch (kind) {
    case Kind::File:
    case Kind::Folder:
        return QString();
    case Kind::Missing:
        return QStringLiteral("no such file or folder");
    case Kind::NotAFile:
        return QStringLiteral("not a file or folder");
    case Kind::OtherHost:
        return QStringLiteral("a file of another computer");
    case Kind::NotLocal:
        return QStringLiteral("not a local file");
    case Kind::Relative:
        return QStringLiteral("not an absolute path");
    }
    return QString();
}

bool IsUriName(const QString &name)
{
    // "file:" in any of its forms, and any other scheme only with "//": a file name such as
    // "mix:2.mid" stays a name.
    static const QRegularExpression uri(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return uri.match(name).hasMatch();
}

LocalFile CheckLocalFile(const QString &name, const QString &base)
{
    if (IsUriName(name)) {
        const QUrl url(name);
        LocalFile file;
        file.path = name;
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
            file.kind = LocalFile::Kind::NotLocal;
            return file;
        }
        // QUrl would make file://otherhost/etc/passwd the path //otherhost/etc/passwd, which
        // reads as /otherhost/etc/passwd here.
        if (!isThisHost(url.host())) {
            file.kind = LocalFile::Kind::OtherHost;
            return file;
        }
        if (!QDir::isAbsolutePath(url.path(QUrl::FullyDecoded))) {
            file.kind = LocalFile::Kind::Missing;
            return file;
        }
        return checkPath(url.path(QUrl::FullyDecoded));
    }
    if (QDir::isAbsolutePath(name))
        return checkPath(name);
    if (base.isEmpty()) {
        LocalFile file;
        file.kind = LocalFile::Kind::Relative;
        file.path = name;
        return file;
    }
    return checkPath(QDir(base).absoluteFilePath(name));
}
