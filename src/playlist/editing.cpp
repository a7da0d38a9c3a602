#include "playlist/editing.h"

#include "playlist/mainform.h"

Editing::Editing(MainForm &form, QObject *parent) : QObject(parent), m_form(form) {}

// Hooks: filled by the editing work.
void Editing::Cut() {}
void Editing::Copy() {}
void Editing::PasteInsert() {}
void Editing::PasteAdd() {}
void Editing::Delete() {}
void Editing::Sort() {}
void Editing::EditMenuOpening() {}
