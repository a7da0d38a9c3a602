#include "playback/player.h"

#include "playlist/mainform.h"

Player::Player(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

// Hook: filled by the add-and-play work.
void Player::SelectionHandler() {}

void Player::PlayItem(int) {}
