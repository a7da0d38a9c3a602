/*
 * Builds the list of places to choose from: the root, the home folder, then the mounted volumes
 * that can hold a user's files. AvailableDrives puts each volume through two filters, one by file
 * system type and one by mount point, and drops paths it has listed already.
 */
#include "adding/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Folders that only hold the system's own mounts; removable media under /run/media stay.
bool IsSystemFolder(const QString &root)
{
    static const char *const kFolders[] = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/var/lib"};
    // Must come before the loop, where "/run" would match these too.
    if (root.startsWith(QStringLiteral("/run/media/")))
        return false;
    for (const char *folder : kFolders) {
        const QString f = QLatin1String(folder);
        // The added slash keeps whole folder names apart: "/dev/shm" matches "/dev", but "/device"
        // does not.
        if (root == f || root.startsWith(f + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

bool IsPseudoFileSystem(const QByteArray &type)
{
    static const char *const kTypes[] = {
        "proc",      "sysfs",     "tmpfs",      "devtmpfs",   "devpts",    "overlay",
        "cgroup",    "cgroup2",   "securityfs", "debugfs",    "tracefs",   "pstore",
        "bpf",       "mqueue",    "hugetlbfs",  "configfs",   "fusectl",   "binfmt_misc",
        "autofs",    "nsfs",      "efivarfs",   "ramfs",      "rpc_pipefs", "selinuxfs",
        "squashfs",  "fuse.lxcfs", "fuse.portal", "nfsd"};
    // Whole names are compared, so a "fuse." type that is not in the table passes.
    for (const char *pseudo : kTypes)
        if (type == pseudo)
            return true;
    return false;
}

QList<Drive> AvailableDrives()
{
    QList<Drive> drives;
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    drives << Drive{root, root};
    if (home != root)
        drives << Drive{QStringLiteral("Home (%1)").arg(home), home};

    // Starts with both fixed entries, so a home on its own volume is not listed twice.
    QStringList seen{root, home};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString path = QDir::toNativeSeparators(volume.rootPath());
        if (!volume.isValid() || seen.contains(path))
            continue;
        if (IsPseudoFileSystem(volume.fileSystemType()) || IsSystemFolder(volume.rootPath()))
            continue;
        if (!QFileInfo(volume.rootPath()).isDir())
            continue; // a single file mounted into place (a container's /etc/hosts)
        const QString name = volume.displayName();
        // A volume without a name of its own shows just its path; others read like "Music
        // (/media/music)".
        const QString caption = (name.isEmpty() || name == volume.rootPath())
                                    ? path
                                    : QStringLiteral("%1 (%2)").arg(name, path);
        drives << Drive{caption, path};
        seen << path;
    }
    return drives;
}
