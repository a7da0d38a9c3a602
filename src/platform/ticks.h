#pragma once

// The one place the program's waits take their tick from: the start-up watch of a song (five
// ticks) and the between-songs countdown (one tick per second) both count these. A tick is a
// second in the program; a test shortens it so that no test waits real seconds.
namespace Ticks {

// Length of one tick in milliseconds (1000 unless a test changed it).
int tickMs();

// Tests only: make every later wait use ticks of `ms` milliseconds.
void setTickMs(int ms);

} // namespace Ticks
