#include "platform/ticks.h"

#include <QEventLoop>
#include <QTimer>

namespace {
int g_tickMs = 1000;
}

int Ticks::tickMs() { return g_tickMs; }

void Ticks::setTickMs(int ms) { g_tickMs = ms > 0 ? ms : 1; }

void Ticks::waitOneTick()
{
    QEventLoop loop;
    QTimer::singleShot(g_tickMs, &loop, &QEventLoop::quit);
    loop.exec();
}
