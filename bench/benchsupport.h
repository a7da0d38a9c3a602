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

// Peak resident memory of this process in KiB (VmHWM), 0 when unknown.
inline long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return std::atol(line.mid(6).trimmed().constData());
    }
    return 0;
}

// Resident memory of this process now in KiB (VmRSS), 0 when unknown.
inline long currentRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return std::atol(line.mid(6).trimmed().constData());
    }
    return 0;
}
