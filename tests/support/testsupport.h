#pragma once

#include "platform/commondialog.h"
#include "platform/prompter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A Prompter that answers from a script and remembers every message it was shown.
class ScriptedPrompter : public Prompter
{
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    // The next question gets `answer`; without one queued, the first button offered is chosen.
    void setNextAnswer(QMessageBox::StandardButton answer) { m_answers << answer; }

    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     QMessageBox::StandardButtons buttons) override;

    QList<Shown> shown;
    QStringList texts() const;

private:
    QList<QMessageBox::StandardButton> m_answers;
};

// File dialogs that answer from a script: each queued answer serves one dialog.
class ScriptedFileDialogs : public FileDialogDriver
{
public:
    void setNextOpenFiles(const QStringList &paths) { m_open << paths; }
    void setNextSaveFile(const QString &path) { m_save << path; }

    QStringList getOpenFileNames(QWidget *parent, const FileDialogRequest &request) override;
    QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) override;

    // What the last dialog was given.
    QString lastFilter;
    QString lastSelectedFilter;
    QString lastDirectory;
    QString lastDefaultSuffix;
    bool lastMultiSelect = false;
    bool lastConfirmOverwrite = false;
    int openCount = 0;
    int saveCount = 0;

private:
    void remember(const FileDialogRequest &request);

    QList<QStringList> m_open;
    QStringList m_save;
};

// Points the program's configuration and data folders at a fresh temporary folder, shortens the
// tick of every wait, renders sound only when a test pulls it, and uses the small SoundFont.
// A real message box that a test did not script (a window without a ScriptedPrompter) is closed
// and its text reported as a warning, so the run goes on instead of waiting for a click.
// Create one in initTestCase() (or init()); the folders go when it is destroyed.
class TestEnvironment
{
public:
    explicit TestEnvironment(int tickMs = 5);
    ~TestEnvironment();

    QString configDir() const; // WindowsDirectory() points here
    QString dataDir() const;   // AppLocalDataLocation points here
    QString path(const QString &name) const; // a file name in a scratch folder

    static QString smallSoundFont();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QObject> m_boxCloser;
};

// Writes `bytes` to `path`, creating folders as needed; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// `lines`, each ended by CR LF, in UTF-8: a list, resume or settings file as the program writes it.
QByteArray crlf(const QStringList &lines);
