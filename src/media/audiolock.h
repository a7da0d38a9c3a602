#pragma once

#include <mutex>

// Guards every device and the shared synthesizer between the GUI thread and the outputs' audio
// threads. The GUI thread holds it only for short state changes; an audio thread only tries it
// and plays one block of silence when it is busy, so it never waits on the GUI.
std::mutex &audioLock();
