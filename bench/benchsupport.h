#pragma once

// What the benchmark programs share: the application object on Qt's offscreen platform (they
// show no window) and the process's own peak memory.
#include <QApplication>
#include <QFile>
#include <QString>

#include <cstdlib>

inline void useOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A "Vm...:" line of /proc/self/status in KiB, 0 when unknown.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return std::atol(line.mid(name.size()).trimmed().constData());
    }
    return 0;
}

// Peak resident memory of this process in KiB (VmHWM), 0 when unknown.
inline long peakRssKiB() { return statusKiB("VmHWM"); }

// Resident memory of this process now in KiB (VmRSS), 0 when unknown.
inline long currentRssKiB() { return statusKiB("VmRSS"); }
