#include "playback/sequencing.h"

#include "playlist/mainform.h"

Sequencing::Sequencing(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

// Hooks: filled by the sequencing work.
void Sequencing::PlayNextItem(bool) {}
void Sequencing::delay() {}
void Sequencing::OnDone(int) {}
void Sequencing::cmdNextClick() {}
void Sequencing::cmdPrevClick() {}
void Sequencing::SpinUp() {}
void Sequencing::SpinDown() {}
void Sequencing::OnPlayClick(bool &) {}
void Sequencing::chkRandomClick() {}
void Sequencing::chkContinuousClick() {}
