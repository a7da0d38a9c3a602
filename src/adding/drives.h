#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A place the scan dialog's drive list offers: what it shows and the folder it opens.
struct Drive {
    QString caption;
    QString rootPath; // native separators
};

// The root, the home folder, then the other mounted file systems that can hold songs (disks,
// removable media, network shares), without the system's pseudo file systems and mounts of
// single files.
QList<Drive> AvailableDrives();

// True for file systems that only the system uses (proc, sysfs, tmpfs, overlay, ...).
bool IsPseudoFileSystem(const QByteArray &type);
