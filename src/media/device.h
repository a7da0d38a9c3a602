#pragma once

#include <QtGlobal>
#include <memory>

// One open file on one of the media devices. Times are ms. A device has two sides: the
// control side (the thread that gives the transport its commands: the GUI thread, or the early
// start's before the player takes over) and the render side (the thread of whatever output
// renders the transport, see Transport). Members say which side they belong to; lengthMs() is
// fixed at the open. Until ready() is true the transport neither renders nor seeks the device,
// so the control side may make it ready on its own.
class Device
{
public:
    // What a seek needs, made on the control side (a new synthesizer, say) and carried to the
    // render side by the seek. After the seek it holds what the seek replaced, which the control
    // side frees: the render side never allocates or frees anything big.
    struct Seek {
        virtual ~Seek() = default;
        qint64 positionMs = 0; // where the seek leaves the song
    };

    virtual ~Device() = default;

    virtual qint64 lengthMs() const = 0;
    // Control side: false while the device still waits for a shared resource (the sequencer's
    // instruments).
    virtual bool ready() const { return true; }

    // Render side: the place, never above lengthMs(), and whether the song played to its end (a
    // seek begins it anew). A pause needs nothing of the device: it is simply not rendered
    // until play goes on.
    virtual qint64 positionMs() const = 0;
    virtual bool ended() const = 0;
    // Render side: the place once `frames` more frames are rendered (a pause's fade-out).
    virtual qint64 positionMsAfter(int frames) const = 0;

    // Control side, once ready(): gets what a seek to `ms` needs; nullptr when it cannot be
    // made (the song then stays where it is).
    virtual std::unique_ptr<Seek> prepareSeek(qint64 ms) = 0;
    // Render side: goes to the place `seek` was prepared for, swapping into it what it
    // replaces.
    virtual void seek(Seek &seek) = 0;
    // Render side: fills `frames` stereo frames at kSampleRate (samplerate.h): left[i * step],
    // right[i * step]. Returns false once the song has ended; what is left of the block is then
    // silence. With `mayWait` (the manual output) it may wait for data of its own; a real
    // output's thread never waits.
    virtual bool render(float *left, float *right, int step, int frames, bool mayWait) = 0;
};
