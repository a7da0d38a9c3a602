#pragma once

// Turns FluidSynth's own messages off: the program reports failures only through the player's
// state, never on the terminal. Any thread; the first call does it, later calls do nothing.
void quietFluidSynth();
