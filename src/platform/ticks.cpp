/*
 * Holds one process-wide tick length; zero or less becomes 1 ms.
 */
#include "platform/ticks.h"


namespace {
int g_tickMs = 1000;
}

int Ticks::tickMs() { return g_tickMs; }

void Ticks::setTickMs(int ms) { g_tickMs = ms > 0 ? ms : 1; }

