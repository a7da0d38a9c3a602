#include "adding/addsongs.h"

#include "playlist/mainform.h"

AddSongs::AddSongs(MainForm &form) : m_form(form) {}

// Hooks: filled by the add-and-play work.
void AddSongs::AddSongsClick() {}
void AddSongs::InsertSongsClick() {}
