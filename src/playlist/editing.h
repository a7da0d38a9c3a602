#pragma once

#include <QObject>

class MainForm;

// The Edit menu, the list's context menu and Sort.
class Editing : public QObject
{
    Q_OBJECT
public:
    explicit Editing(MainForm &form, QObject *parent = nullptr);

    void Cut();
    void Copy();
    void PasteInsert();
    void PasteAdd();
    void Delete();
    void Sort();
    // Before the Edit menu drops down: enable its items to suit the selection and clipboard.
    void EditMenuOpening();

private:
    MainForm &m_form;
};
