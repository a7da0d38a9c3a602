/*
 * Stores the clamped volume before signalling, so a slot setting it again ends there.
 */
#include "playback/volume.h"

#include <algorithm>

void Volume::setPercent(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent)
        return;
    m_percent = percent;
    emit changed(percent);
}
