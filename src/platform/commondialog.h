#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// What a file dialog is asked to show.
struct FileDialogRequest {
    QString qtFilter;       // Qt's form: "MIDI Files (*.mid);;..."
    QString selectedFilter; // one of them
    QString directory;      // where the dialog opens
    QString defaultSuffix;  // given to a saved name typed without an extension ("" for none)
    bool multiSelect = false;
    bool confirmOverwrite = false;
};

// What shows the file dialogs; replaced in tests by one that answers from a script.
class FileDialogDriver
{
public:
    virtual ~FileDialogDriver() = default;

    // Returns the chosen files (full paths; empty when cancelled).
    virtual QStringList getOpenFileNames(QWidget *parent, const FileDialogRequest &request) = 0;
    // Returns the chosen path, or "" when cancelled.
    virtual QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) = 0;
};

class QtFileDialogDriver : public FileDialogDriver
{
public:
    QStringList getOpenFileNames(QWidget *parent, const FileDialogRequest &request) override;
    QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) override;
};

// cdl1: the common dialog. Set its properties, call ShowOpen/ShowSave, read the result in
// FileName (and FileNames for a multiple selection); ShowHelp asks the program to show its help.
class CommonDialog : public QObject
{
    Q_OBJECT
public:
    enum Flag {
        OverwritePrompt = 2,
        HideReadOnly = 4,
        AllowMultiselect = 512,
        PathMustExist = 2048,
    };

    explicit CommonDialog(QWidget *parent);

    // The window the dialogs belong to; made before it, the dialog is given it later.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    // Filter in the "Description|pattern|Description|pattern" form, FilterIndex from 1.
    QString Filter;
    int FilterIndex = 1;
    int Flags = 0;

    // Result: "" when cancelled; the full path when one file was chosen; the directory (with its
    // trailing separator) when several were chosen, their names then in FileNames.
    QString FileName;
    QStringList FileNames;
    // Every chosen file's full path, in the dialog's order (they may lie in several folders).
    QStringList Paths;
    // The extension a saved name typed without one is given ("sav"); "" for none.
    QString DefaultExt;

    // Where the next dialog opens in place of the remembered folder ("" for that one); what is
    // chosen there is not remembered (the folder of songs stays the folder of songs).
    QString InitDir;

    QString HelpFile;
    int HelpCommand = 0;

    void ShowOpen();
    void ShowSave();
    void ShowHelp();

    // The dialog shows through this driver (not owned); nullptr restores the real Qt dialogs.
    void setDriver(FileDialogDriver *driver);

    // Where the next dialog opens: the user's music folder (or home) at first, then the folder
    // of the last file chosen.
    QString directory() const { return m_directory; }

    // "MIDI Files (*.mid)|*.mid|..." to Qt's "MIDI Files (*.mid);;...", and the index-th filter.
    static QString toQtFilter(const QString &filter, int index, QString *selected);

signals:
    // ShowHelp: the help file and the help command (3: contents).
    void HelpRequested(const QString &helpFile, int helpCommand);

private:
    FileDialogRequest request() const;
    void remember(const QString &chosenPath);

    QWidget *m_parent;
    QString m_directory;
    QtFileDialogDriver m_qtDriver;
    FileDialogDriver *m_driver = &m_qtDriver;
};
