#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// What shows the file dialogs; replaced in tests by one that answers from a script.
class FileDialogDriver
{
public:
    virtual ~FileDialogDriver() = default;

    // Returns the chosen files (full paths; empty when cancelled).
    virtual QStringList getOpenFileNames(QWidget *parent, const QString &qtFilter,
                                         const QString &selectedFilter, bool multiSelect) = 0;
    // Returns the chosen path, or "" when cancelled.
    virtual QString getSaveFileName(QWidget *parent, const QString &qtFilter,
                                    const QString &selectedFilter, bool confirmOverwrite) = 0;
};

class QtFileDialogDriver : public FileDialogDriver
{
public:
    QStringList getOpenFileNames(QWidget *parent, const QString &qtFilter,
                                 const QString &selectedFilter, bool multiSelect) override;
    QString getSaveFileName(QWidget *parent, const QString &qtFilter,
                            const QString &selectedFilter, bool confirmOverwrite) override;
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

    // Filter in the "Description|pattern|Description|pattern" form, FilterIndex from 1.
    QString Filter;
    int FilterIndex = 1;
    int Flags = 0;

    // Result: "" when cancelled; the full path when one file was chosen; the directory (with its
    // trailing separator) when several were chosen, their names then in FileNames.
    QString FileName;
    QStringList FileNames;

    QString HelpFile;
    int HelpCommand = 0;

    void ShowOpen();
    void ShowSave();
    void ShowHelp();

    // The dialog shows through this driver (not owned); nullptr restores the real Qt dialogs.
    void setDriver(FileDialogDriver *driver);

    // "MIDI Files (*.mid)|*.mid|..." to Qt's "MIDI Files (*.mid);;...", and the index-th filter.
    static QString toQtFilter(const QString &filter, int index, QString *selected);

signals:
    // ShowHelp: the help file and the help command (3: contents).
    void HelpRequested(const QString &helpFile, int helpCommand);

private:
    QWidget *m_parent;
    QtFileDialogDriver m_qtDriver;
    FileDialogDriver *m_driver = &m_qtDriver;
};
