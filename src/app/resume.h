#pragma once

#include "app/resumewriter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class PlaylistModel;
class Prompter;
class QWidget;

// Resume at Startup: LyrtRes.dat keeps the list, the selection and the two play options from
// one run to the next. Three header lines ("[Index]n", "[Continuous]0|1", "[Random]0|1"), then
// one playlist entry per line. GUI thread only.
class Resume : public QObject
{
    Q_OBJECT
public:
    Resume(PlaylistModel &model, Prompter &prompter, QObject *parent = nullptr);

    // The window that message boxes belong to.
    void setMessageParent(QWidget *parent) { m_messageParent = parent; }
    void setPath(const QString &path) { m_path = path; }
    QString path() const { return m_path; }

    // Whether Resume at Startup is on, and the play options the file records.
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    void setOptions(bool continuous, bool random)
    {
        m_continuous = continuous;
        m_random = random;
    }

    // With the option on, rewrites the whole file, on a thread of its own (flush() waits for
    // it). A file that cannot be written leaves the list as it is; the first such failure of
    // the run is shown with the path and the reason.
    void ResumeUpdate();
    // At the close, with the option on: the file is written with the list as it is and the
    // write waited for.
    void writeAtClose();
    // The same for a close that can wait: false when the file was written (or nothing was to
    // be written) before this returned, as for a short list; true when a long list's rewrite
    // goes on on the writer's thread, and `written()` then comes from the event loop once the
    // file holds the list as it is by then (a change made meanwhile is written too) or the
    // write failed (told as any failure is). Never called once this object is gone.
    bool writeAtCloseThen(std::function<void()> written);
    // Waits for the rewrites on their way: the file on disk holds the list as it is now (or a
    // failure has been told).
    void flush();
    // How often ResumeUpdate() was called (whether or not the option was on).
    int updateCount() const { return m_updates; }

    // What a file with at least one entry after its header restores. An invalid entry line ends
    // the entries; `invalidLine` says so.
    struct Restored {
        QStringList entries;
        int index = 0;
        bool continuous = false;
        bool random = false;
        bool invalidLine = false;
    };
    // Reads the file; nothing when there is none, it holds no entry, or it cannot be read (then
    // a message says why).
    std::optional<Restored> read();
    // The same, given to `done`: at once for a short file, from the event loop for a long one,
    // which is read on a worker meanwhile (a million entries take a few hundred ms). Not called
    // when this object is gone by then.
    void readThen(std::function<void(std::optional<Restored>)> done);

    // False after a rewrite that failed, until one succeeds.
    bool LastWriteSucceeded() const { return m_lastWriteSucceeded; }

    // Removes the file; one that is already gone is no error. With a rewrite still being
    // written, the file goes once it is done, on the writer's thread, and the window does not
    // wait (a failure is told from the event loop); a long file goes there too. An answer to switchedOnThen() still to come
    // is dropped.
    void DeleteResumeFile();

    // The option was switched on by the user: writes the file, gives the notice and calls
    // `done(true)`; when the file could not be written the failure is shown, the option is off
    // and `done(false)` (the box must go off too). At once for a short list; for a long one the
    // window goes on answering while the writer works, and the answer comes from the event loop
    // once the newest rewrite is done. Not called when the option is switched off before that.
    void switchedOnThen(std::function<void(bool)> done);

    // A header line's value: the text after its first "]" (the tag itself is not checked), at
    // most six characters, as an integer; 0 when that is not a number.
    static int HeaderValue(const QString &line);
    // The header lines at the start of `bytes` (at most three, leading blanks skipped) into
    // `header`; returns where the entries begin.
    static qsizetype SplitHeader(const QByteArray &bytes, QStringList *header);

    static QString ResumeNotice();

private:
    // What reading the file gave, or why it could not be read. Any thread.
    struct Loaded {
        std::optional<Restored> restored;
        QString failure;
    };
    static Loaded load(const QString &path);
    QStringList header() const;
    bool write();
    // A rewrite ended: its result is taken in, and a first failure told.
    void taken();
    // The rewrite of a switch to on ended: the notice, or its failure told.
    void answerSwitchedOn(const std::function<void(bool)> &done);
    void removalTaken(bool ok, const QString &error);
    void showFileProblem(const QString &what, const QString &reason);

    PlaylistModel &m_model;
    Prompter &m_prompter;
    QWidget *m_messageParent = nullptr;
    QString m_path;
    bool m_enabled = false;
    bool m_continuous = false;
    bool m_random = false;
    int m_updates = 0;
    QString m_lastError;
    bool m_writeFailureShown = false;
    bool m_lastWriteSucceeded = true;
    std::function<void()> m_closeWritten; // what the close does once the file is in place
    quint64 m_closeRevision = 0;          // the list the close's rewrite holds
    std::function<void(bool)> m_switchedOn; // a switch to on waits for its rewrite
    ResumeWriter m_writer;
};
