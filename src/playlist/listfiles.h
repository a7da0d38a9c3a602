#pragma once

#include <QString>
#include <QStringList>

class MainForm;
class QCheckBox;

// New, Open List and Save List, and the "Save changes?" question. A list file holds one playlist
// entry per line, each ended by CR LF, in the locale's encoding (UTF-8 here). GUI thread only.
class ListFiles
{
public:
    explicit ListFiles(MainForm &form);

    // Empties the list after ConfirmDiscard: stops the song and unchecks the three play options.
    void New();
    // Replaces the list by a list file's entries after ConfirmDiscard; the first one plays.
    void Open();
    // Saves a list that is not empty.
    void Save();
    // Shows the save dialog and writes the list; true when written, false when the user
    // cancelled or the file could not be written (a message then says why).
    bool SaveFileList();
    // True when the caller may replace or drop the list: nothing unsaved, "No", or "Yes" and
    // the list was saved.
    bool ConfirmDiscard();

    // What reading a list file's text gives: the entries before the first invalid line, and
    // whether such a line stopped the reading.
    struct Parsed {
        QStringList entries;
        bool invalidLine = false;
    };
    // Lines end with LF or CR LF; leading blanks are skipped, blank lines ignored.
    static Parsed ParseListFile(const QByteArray &bytes);

    static const QString Filter;
    static const QString InvalidFileMessage;

private:
    void showDialog(bool save);
    void uncheckAsUser(QCheckBox *box);

    MainForm &m_form;
};
