#pragma once

#include <QtGlobal>

// One open file on one of the media devices. Times are ms. Unless a member says otherwise it
// is called with the audio lock held (see audiolock.h): render() by the output's thread, the
// others by the GUI thread.
class Device
{
public:
    virtual ~Device() = default;

    virtual qint64 lengthMs() const = 0;
    virtual qint64 positionMs() const = 0; // never above lengthMs()
    // False while the device still waits for a shared resource (the sequencer's instruments).
    virtual bool ready() const { return true; }
    // The song played to its end; a seek begins it anew. A pause needs nothing of the device:
    // it is simply not rendered until play goes on.
    virtual bool ended() const = 0;

    // GUI thread, without the audio lock: gets what seek(ms) needs (the sequencer builds its
    // new synthesizer here), so that the lock is held only to swap it in.
    virtual void prepareSeek(qint64 ms) { Q_UNUSED(ms); }
    // GUI thread, without the audio lock: lets go of what the last seek() replaced.
    virtual void collect() {}

    virtual void seek(qint64 ms) = 0; // prepareSeek(ms) came first
    // Fills `frames` stereo frames at kSampleRate (samplerate.h): left[i * step], right[i * step].
    // Returns false once the song has ended; what is left of the block is then silence.
    // With `mayWait` (the manual output) it may wait for data of its own; a real output's
    // thread never waits.
    virtual bool render(float *left, float *right, int step, int frames, bool mayWait) = 0;
    // Lets go of anything shared before it is destroyed.
    virtual void detach() {}
};
