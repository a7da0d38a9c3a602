#include "playback/statusdisplay.h"

#include "playlist/mainform.h"

StatusDisplay::StatusDisplay(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

// Hooks: filled by the position-and-counters work.
void StatusDisplay::OnStatusUpdate() {}
void StatusDisplay::SliderPress() {}
void StatusDisplay::SliderRelease() {}
