#pragma once

#include <QtGlobal>

// One open file on one of the media devices. Every member is called with the audio lock held
// (see audiolock.h): render() by the output's thread, the others by the GUI thread. Times are ms.
class Device
{
public:
    virtual ~Device() = default;

    virtual qint64 lengthMs() const = 0;
    virtual qint64 positionMs() const = 0; // never above lengthMs()
    // False while the device still waits for a shared resource (the sequencer's SoundFont).
    virtual bool ready() const { return true; }

    virtual void start() = 0;  // plays on from positionMs(); from 0 once the song has ended
    virtual void pause() = 0;  // silences every voice at once, keeps the position
    virtual void rewind() = 0; // silent, back at 0
    virtual void seek(qint64 ms) = 0;
    // Fills `frames` stereo frames at kSampleRate (samplerate.h): left[i * step], right[i * step].
    // Returns false once the song has ended; what is left of the block is then silence.
    // With `mayWait` (the manual output) it may wait for data of its own; a real output's
    // thread never waits.
    virtual bool render(float *left, float *right, int step, int frames, bool mayWait) = 0;
    // Silences the device and lets go of anything shared before it is destroyed.
    virtual void detach() {}
};
