#include "media/fluidlog.h"

#include <initializer_list>

#include <fluidsynth.h>

void quietFluidSynth()
{
    // A function-local static runs once, even when threads call at the same time.
    static const bool quiet = [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)quiet;
}
