#pragma once

class MainForm;

// Add Songs and Insert Songs: pick files in cdl1 and add them to the playlist.
class AddSongs
{
public:
    explicit AddSongs(MainForm &form);

    void AddSongsClick();
    void InsertSongsClick();

private:
    MainForm &m_form;
};
