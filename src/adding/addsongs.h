#pragma once

#include <QString>

class MainForm;

// Add Songs and Insert Songs: pick files in cdl1 and add them to the playlist. GUI thread only.
class AddSongs
{
public:
    explicit AddSongs(MainForm &form);

    // Appends the chosen files in the dialog's order (the first one into an empty list plays),
    // then rewrites the resume file. A cancelled dialog changes nothing.
    void AddSongsClick();
    // Like Add Songs, but the files go before the selected entry, and the first of them plays;
    // with nothing selected, exactly Add Songs.
    void InsertSongsClick();

    // Shown, with the names, for chosen files whose names no entry can hold.
    static const QString RefusedNamesMessage;

private:
    MainForm &m_form;
};
