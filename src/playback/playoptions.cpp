/*
 * Setters emit changed() only when the value differs; the choosers call them, then emit chosen().
 */
#include "playback/playoptions.h"

void PlayOptions::setRandom(bool on)
{
    if (m_random == on)
        return;
    m_random = on;
    emit changed();
}

void PlayOptions::setContinuous(bool on)
{
    if (m_continuous == on)
        return;
    m_continuous = on;
    emit changed();
}

void PlayOptions::chooseRandom(bool on)
{
    if (m_random == on)
        return;
    setRandom(on);
    emit chosen();
}

void PlayOptions::chooseContinuous(bool on)
{
    // Tested here as well, because setContinuous() does not report whether anything changed.
    if (m_continuous == on)
        return;
    setContinuous(on);
    emit chosen();
}
