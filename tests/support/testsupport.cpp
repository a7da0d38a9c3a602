/*
 * Answers message boxes and file dialogs from queues that a test fills beforehand, and redirects
 * the program to a temporary folder tree. Each scripted call first records what it was asked, then
 * takes the oldest queued answer or falls back to a default. TestEnvironment changes process-wide
 * settings (environment variables, tick length, sound output), so it has to exist before the code
 * under test looks up its folders. The helpers at the end write, read and build raw file contents.
 */
#include "support/testsupport.h"

#include "media/mediaplayer.h"
#include "platform/ticks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QApplication>
#include <QMessageBox>

QMessageBox::StandardButton ScriptedPrompter::show(QWidget *, QMessageBox::Icon icon,
                                                   const QString &text,
                                                   QMessageBox::StandardButtons buttons)
{
    shown << Shown{icon, text, buttons};
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // The fallback is the lowest set bit, not the leftmost button on screen: Yes | No gives Yes
    // (0x4000) before No (0x10000).
    for (int bit = 0; bit < 32; ++bit) {
        const auto button = QMessageBox::StandardButton(1u << bit);
        if (buttons & button)
            return button;
    }
    // Reached only when `buttons` has no bit set.
    return QMessageBox::Ok;
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

QStringList ScriptedFileDialogs::getOpenFileNames(QWidget *, const FileDialogRequest &request)
{
    ++openCount;
    remember(request);
    lastMultiSelect = request.multiSelect;
    // An empty queue gives an empty list, which stands for a cancelled dialog.
    return m_open.isEmpty() ? QStringList() : m_open.takeFirst();
}

QString ScriptedFileDialogs::getSaveFileName(QWidget *, const FileDialogRequest &request)
{
    ++saveCount;
    remember(request);
    lastConfirmOverwrite = request.confirmOverwrite;
    return m_save.isEmpty() ? QString() : m_save.takeFirst();
}

void ScriptedFileDialogs::remember(const FileDialogRequest &request)
{
    lastFilter = request.qtFilter;
    lastSelectedFilter = request.selectedFilter;
    lastDirectory = request.directory;
    lastDefaultSuffix = request.defaultSuffix;
}

TestEnvironment::TestEnvironment(int tickMs)
{
    QCoreApplication::setApplicationName(QStringLiteral("Lyrette"));
    QDir().mkpath(configDir());
    QDir().mkpath(dataDir());
    QDir().mkpath(m_dir.filePath(QStringLiteral("scratch")));
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
    // One level above dataDir(): QStandardPaths appends the application name set above, so "data"
    // becomes "data/Lyrette".
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
    Ticks::setTickMs(tickMs);
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    MediaPlayer::setSoundFontPath(smallSoundFont());

    // Runs inside the message box's own event loop.
    auto *closer = new QTimer;
    m_boxCloser.reset(closer);
    QObject::connect(closer, &QTimer::timeout, closer, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            qWarning("Unscripted message box closed: %s", qPrintable(box->text()));
            // Ends the box's nested event loop, so the code that opened it carries on as if OK was
            // pressed.
            box->done(QMessageBox::Ok);
        }
    });
    closer->start(50);
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::configDir() const { return m_dir.filePath(QStringLiteral("config")); }

QString TestEnvironment::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data/Lyrette"));
}

QString TestEnvironment::path(const QString &name) const
{
    return m_dir.filePath(QStringLiteral("scratch/") + name);
}

QString TestEnvironment::smallSoundFont()
{
    return QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}
