#include "adding/folderwalk.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace {

// The name as the program shows it; empty when the bytes do not survive the round trip through
// the locale's encoding (such a name could not be opened again from its entry). Most names are
// plain ASCII, which every encoding the program runs with reads alike: they skip the round trip.
QString decodedName(const char *bytes, size_t size)
{
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes, qsizetype(size));
    const QByteArray raw = QByteArray::fromRawData(bytes, qsizetype(size));
    const QString name = QFile::decodeName(raw);
    return QFile::encodeName(name) == raw ? name : QString();
}

#ifdef Q_OS_UNIX

// The system's own listing: the type of each entry comes with it on the usual file systems, so
// only links (and file systems that give no types) cost a status call. It reads a tree of
// 100,000 files in half the time std::filesystem takes, which builds a full path per entry.
bool listNames(const QString &path, bool wantSubdirectories, const std::atomic<bool> *stop,
               QStringList &fileNames, QStringList &subdirectoryNames)
{
    DIR *dir = opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const char *bytes = entry->d_name;
        if (bytes[0] == '.' || bytes[0] == '\0')
            continue;
        unsigned char type = entry->d_type;
        struct stat info;
        if (type == DT_UNKNOWN) {
            if (fstatat(fd, bytes, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR
                                                  : S_ISREG(info.st_mode)   ? DT_REG
                                                                            : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            // A link to a file is the file; a link to a directory is not followed, and a broken
            // link is no file.
            if (fstatat(fd, bytes, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            type = DT_REG;
        }
        if (type != DT_REG && !(wantSubdirectories && type == DT_DIR))
            continue; // anything else (device, pipe, socket) is no song
        const QString name = decodedName(bytes, std::strlen(bytes));
        if (name.isEmpty())
            continue;
        (type == DT_REG ? fileNames : subdirectoryNames) << name;
    }
    closedir(dir); // an error part way (the directory went away under us) keeps what was read
    return true;
}

#else

bool listNames(const QString &path, bool wantSubdirectories, const std::atomic<bool> *stop,
               QStringList &fileNames, QStringList &subdirectoryNames)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(fs::path(path.toStdWString()), error);
    if (error)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break; // the directory went away under us: keep what was read
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const fs::directory_entry &entry = *it;
        const QString name = QString::fromStdWString(entry.path().filename().wstring());
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            continue;
        std::error_code typeError;
        if (entry.is_symlink(typeError)) {
            if (entry.is_regular_file(typeError))
                fileNames << name;
            continue; // a link to a directory is not followed; a broken link is no file
        }
        if (entry.is_regular_file(typeError))
            fileNames << name;
        else if (wantSubdirectories && entry.is_directory(typeError))
            subdirectoryNames << name;
        // Anything else (device, pipe, socket) is no song.
    }
    return true;
}

#endif

} // namespace

DirectoryNames ListDirectory(const QString &path, bool wantSubdirectories,
                             const std::atomic<bool> *stop)
{
    DirectoryNames names;
    names.readable = listNames(path, wantSubdirectories, stop, names.fileNames, names.subdirectoryNames);
    return names;
}

FolderWalk::FolderWalk(const QString &root, NameOrder order, const std::atomic<bool> *stop)
    : m_order(order), m_stop(stop), m_pending{root}
{
}

bool FolderWalk::next(Folder &folder)
{
    if (m_pending.empty() || (m_stop && m_stop->load(std::memory_order_relaxed)))
        return false;
    folder.path = std::move(m_pending.back());
    m_pending.pop_back();
    DirectoryNames names = ListDirectory(folder.path, m_intoSubfolders, m_stop);
    folder.readable = names.readable;
    folder.fileNames = std::move(names.fileNames);
    if (names.subdirectoryNames.isEmpty())
        return true;
    // Onto the stack last one first, so that the first one (and its whole tree) comes next.
    m_order(names.subdirectoryNames);
    const QString directory = prefix(folder.path);
    for (auto it = names.subdirectoryNames.crbegin(); it != names.subdirectoryNames.crend(); ++it)
        m_pending.push_back(directory + *it);
    return true;
}

QString FolderWalk::prefix(const QString &path)
{
    return path.endsWith(QDir::separator()) ? path : path + QDir::separator();
}
