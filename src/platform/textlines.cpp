#include "platform/textlines.h"

#include "playlist/parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The reason of the system call that failed last.
bool failWithErrno(QString *error)
{
    setError(error, qt_error_string(errno));
    return false;
}

TextFileSync g_sync = &::fdatasync;

// The most one read or write call moves: the kernel gives its core back between two calls.
constexpr qsizetype kIoPieceBytes = 1024 * 1024;

const char kTemporaryInfix[] = ".saving-";
constexpr int kTemporaryLetters = 6;

// Closes a descriptor when the scope ends, keeping errno as the failure before it left it.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    // Closes now; false (with errno set) when the close reports an error, which on NFS is where a
    // failed write may first show.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool tooLarge(qint64 limit, QString *error)
{
    setError(error, QStringLiteral("It is too large (more than %1 bytes).").arg(limit));
    return false;
}

// Whether `info` is a regular file of at most `limit` bytes; if not, why in `error`.
bool isReadable(const struct stat &info, qint64 limit, QString *error)
{
    if (!S_ISREG(info.st_mode)) {
        setError(error, QStringLiteral("It is not a regular file."));
        return false;
    }
    if (info.st_size > limit)
        return tooLarge(limit, error);
    return true;
}

// The file a save of `path` really writes: a link's target, so that a settings file kept
// elsewhere through a link stays a link. A loop of links is replaced as it is.
QString writtenPath(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40; ++depth) {
        if (!info.isSymLink())
            return info.absoluteFilePath();
        info.setFile(info.symLinkTarget());
    }
    return QFileInfo(path).absoluteFilePath();
}

bool isTemporaryLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A name for a temporary file beside `target`, as TemporaryPattern says.
QByteArray temporaryName(const QString &target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = QFile::encodeName(target) + kTemporaryInfix;
    for (int i = 0; i < kTemporaryLetters; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

// Creates a temporary file of its own beside `target`; its name goes to `name`. -1 (errno set)
// when none can be created. O_EXCL: never an existing file, nor a link someone put there.
int createTemporary(const QString &target, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = temporaryName(target);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the file `fd`, created without a name, a temporary name beside `target`.
bool nameTemporary(int fd, const QString &target, QByteArray *name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = temporaryName(target);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name->constData(), AT_SYMLINK_FOLLOW)
            == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name->clear();
    return false;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short write is followed by one more, which fails with the reason (a full disk).
        // In pieces: one call copying a list of 110 MB keeps a core in the kernel for some
        // 60 ms, where the window's thread cannot take it back (a worker writes this).
        const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(left, kIoPieceBytes)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Makes the rename itself durable. Its failure is not the save's: the new file is in place and
// whole, and a crash before the folder reaches the disk finds the old one, whole as well.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool g_unnamedTemporaries = true;

enum class Outcome { Saved, Failed, CannotName };

// Puts `bytes` in place of the regular file `target` through a temporary file beside it, which
// has no name until it is whole and on the disk when `unnamed` (a kill while it is written
// leaves nothing behind). CannotName: the file system makes no unnamed files, or cannot name one.
Outcome writeAndRename(const QString &target, const QByteArray &bytes, bool unnamed,
                       QString *error)
{
    const QByteArray targetName = QFile::encodeName(target);
    struct stat previous;
    const bool replacing = ::stat(targetName.constData(), &previous) == 0;

    QByteArray temporary; // empty while the file has no name
    int fd = -1;
    if (unnamed) {
#ifdef O_TMPFILE
        fd = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                    O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
        if (fd < 0)
            return Outcome::CannotName;
    } else {
        fd = createTemporary(target, &temporary);
    }
    Descriptor file(fd);
    const auto fail = [&] {
        const int saved = errno;
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        errno = saved;
        failWithErrno(error);
        return Outcome::Failed;
    };
    if (file.get() < 0)
        return fail();
    // The new file reads as the old one did: the user's list shared with others stays shared.
    // A failure here leaves the permissions the temporary file was created with.
    if (replacing && S_ISREG(previous.st_mode))
        ::fchmod(file.get(), previous.st_mode & 0777);
    if (!writeAll(file.get(), bytes))
        return fail();
    // Only bytes that reached the disk may replace the previous file: a sync that fails (EIO, a
    // full quota on NFS) fails the save.
    int synced;
    do
        synced = g_sync(file.get());
    while (synced != 0 && errno == EINTR);
    if (synced != 0)
        return fail();
    if (unnamed && !nameTemporary(file.get(), target, &temporary))
        return Outcome::CannotName; // no /proc: the named way writes it again
    if (!file.close())
        return fail();
    if (::rename(temporary.constData(), targetName.constData()) != 0)
        return fail();
    syncFolder(QFileInfo(target).absolutePath());
    return Outcome::Saved;
}

// Puts `bytes` in place of the regular file `target` as SaveTextLines promises.
bool replaceFile(const QString &target, const QByteArray &bytes, QString *error)
{
    if (g_unnamedTemporaries) {
        const Outcome outcome = writeAndRename(target, bytes, true, error);
        if (outcome != Outcome::CannotName)
            return outcome == Outcome::Saved;
    }
    return writeAndRename(target, bytes, false, error) == Outcome::Saved;
}

// The encoded size of `line` when it is ASCII (the common case), -1 when it is not.
qsizetype asciiSize(const QString &line)
{
    for (QChar c : line) {
        if (c.unicode() >= 0x80)
            return -1;
    }
    return line.size();
}

// Appends lines[begin, end) in UTF-8 with CR LF after each to `out`. ASCII is copied as it is,
// without a temporary per line.
void encodeLines(const QStringList &lines, qsizetype begin, qsizetype end, QByteArray &out)
{
    qsizetype size = 0;
    for (qsizetype i = begin; i < end; ++i)
        size += lines.at(i).size() + 2;
    out.reserve(out.size() + size);
    for (qsizetype i = begin; i < end; ++i) {
        const QString &line = lines.at(i);
        if (asciiSize(line) >= 0) {
            const qsizetype start = out.size();
            out.resize(start + line.size());
            char *to = out.data() + start;
            for (QChar c : line)
                *to++ = char(c.unicode());
        } else {
            out += line.toUtf8();
        }
        out += "\r\n";
    }
}

// `header` and then `lines`, encoded. A long list is encoded in parts at once, joined in order.
QByteArray encodedLines(const QStringList &header, const QStringList &lines)
{
    QByteArray bytes;
    encodeLines(header, 0, header.size(), bytes);
    const int parts = PartsFor(lines.size(), 16384);
    if (parts == 1) {
        encodeLines(lines, 0, lines.size(), bytes);
        return bytes;
    }
    std::vector<QByteArray> pieces(static_cast<size_t>(parts));
    RunInParallel(parts, [&](int part) {
        encodeLines(lines, lines.size() * part / parts, lines.size() * (part + 1) / parts,
                    pieces[size_t(part)]);
    });
    qsizetype size = bytes.size();
    for (const QByteArray &piece : pieces)
        size += piece.size();
    bytes.reserve(size);
    for (QByteArray &piece : pieces) {
        bytes += piece;
        piece = QByteArray();
    }
    return bytes;
}

} // namespace

qint64 MaxTextFileBytes()
{
    static const qint64 limit = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // Unknown memory: the size of a list of a million entries with long folders, twice over.
        if (pages <= 0 || pageSize <= 0)
            return qint64(256) * 1024 * 1024;
        return qint64(pages) * qint64(pageSize) / 4;
    }();
    return limit;
}

bool ReadTextFile(const QString &path, QByteArray *bytes, QString *error, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    // The kind and the size first, so that a pipe or a device is not even opened; the opened file
    // is checked again, as something else may have taken the name in between. Not blocking: a
    // pipe put there since opens at once instead of waiting for a writer, and is then refused.
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return failWithErrno(error);
    if (!isReadable(info, limit, error))
        return false;
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return failWithErrno(error);
    if (::fstat(file.get(), &info) != 0)
        return failWithErrno(error);
    if (!isReadable(info, limit, error))
        return false;

    // One byte more than the size, so that the read that finds the end needs no larger buffer;
    // a file that grows meanwhile is read on, up to the limit.
    QByteArray data(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled > limit)
            return tooLarge(limit, error);
        if (filled == data.size())
            data.resize(qsizetype(std::min<qint64>(std::max<qint64>(2 * data.size(), 4096),
                                                   limit + 1)));
        const ssize_t n = ::read(file.get(), data.data() + filled,
                                 size_t(std::min<qsizetype>(data.size() - filled, kIoPieceBytes)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failWithErrno(error);
        if (n == 0)
            break;
        filled += n;
    }
    data.truncate(filled);
    *bytes = std::move(data);
    return true;
}

bool ReadTextLines(const QString &path, QStringList *lines, QString *error)
{
    QByteArray bytes;
    if (!ReadTextFile(path, &bytes, error))
        return false;
    lines->clear();
    const QString text = QString::fromUtf8(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        if (stop > start && text.at(stop - 1) == QLatin1Char('\r'))
            --stop;
        qsizetype first = start;
        while (first < stop && isBlank(text.at(first)))
            ++first;
        lines->append(text.mid(first, stop - first));
        start = end + 1;
    }
    return true;
}

bool SaveTextLines(const QString &path, const QStringList &lines, QString *error,
                   MissingFolder missing)
{
    return SaveTextLines(path, QStringList(), lines, error, missing);
}

bool SaveTextLines(const QString &path, const QStringList &header, const QStringList &lines,
                   QString *error, MissingFolder missing)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (missing == MissingFolder::Create && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("The folder %1 cannot be created.")
                            .arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    return replaceFile(writtenPath(path), encodedLines(header, lines), error);
}

QString TemporaryPattern(const QString &path)
{
    return writtenPath(path) + QLatin1String(kTemporaryInfix)
           + QString(kTemporaryLetters, QLatin1Char('X'));
}

namespace {

// Removes the files named `<name>.saving-XXXXXX` in the folder of `target`.
void removeTemporariesBeside(const QFileInfo &target)
{
    const QByteArray prefix = QFile::encodeName(target.fileName()) + kTemporaryInfix;
    DIR *folder = ::opendir(QFile::encodeName(target.absolutePath()).constData());
    if (!folder)
        return; // no folder yet: nothing was ever saved there
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name.size() != prefix.size() + kTemporaryLetters || !name.startsWith(prefix)
            || !std::all_of(name.cbegin() + prefix.size(), name.cend(), isTemporaryLetter))
            continue;
        // Only a file: a folder or a link of that name is not one of ours.
        struct stat info;
        if (::fstatat(::dirfd(folder), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(folder), name.constData(), 0);
    }
    ::closedir(folder);
}

} // namespace

void RemoveStaleTemporaries(const QString &path)
{
    // Beside the file that is written, and beside the link's own name too, where saves went
    // before the file became a link.
    const QFileInfo named(path);
    const QFileInfo written(writtenPath(path));
    removeTemporariesBeside(written);
    if (written.absoluteFilePath() != named.absoluteFilePath())
        removeTemporariesBeside(named);
}

TextFileSync SetTextFileSync(TextFileSync sync)
{
    const TextFileSync previous = g_sync;
    g_sync = sync;
    return previous;
}

bool SetUnnamedTemporaries(bool allowed)
{
    const bool previous = g_unnamedTemporaries;
    g_unnamedTemporaries = allowed;
    return previous;
}
