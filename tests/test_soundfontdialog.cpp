// Tools > SoundFont...: the dialog, the choice remembered in Preferences.conf, and what the
// window says about a SoundFont that cannot be read or a system without one.

#include "app/frmlyrette.h"
#include "app/preferences.h"
#include "app/soundfontdialog.h"
#include "platform/commondialog.h"
#include "media/mediaplayer.h"
#include "playlist/modplaylist.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestSoundFontDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    ScriptedPrompter m_prompter;
    ScriptedFileDialogs m_dialogs;
    QString m_mine; // a SoundFont of the listener's (the small one under another name)
    QString m_song;

    void newWindow()
    {
        m_window.reset();
        m_window = std::make_unique<WindowFixture>();
        m_window->setPrompter(&m_prompter);
        m_window->dialog().setDriver(&m_dialogs);
    }

    SoundFontDialog *openDialog()
    {
        m_window->show();
        m_window->activateWindow(); // after a dialog before, too
        if (!QTest::qWaitForWindowActive(m_window.get())) {
            qWarning("the window is not active");
            return nullptr;
        }
        m_window->findChild<QAction *>(QStringLiteral("mnuSoundFont"))->trigger();
        auto *dialog = m_window->findChild<SoundFontDialog *>(QStringLiteral("frmSoundFont"));
        if (dialog && !QTest::qWaitForWindowActive(dialog)) {
            qWarning("the dialog is not active");
            return nullptr;
        }
        return dialog;
    }

    static QLineEdit *field(SoundFontDialog *dialog)
    {
        return dialog->findChild<QLineEdit *>(QStringLiteral("txtSoundFont"));
    }
    static void click(SoundFontDialog *dialog, const char *name)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    }

    QString storedSoundFont() const { return Preferences().soundFont(); }

    void playSong()
    {
        PlaylistModel &model = m_window->model();
        const QFileInfo song(m_song);
        QString dir = QDir::toNativeSeparators(song.absolutePath()) + QDir::separator();
        model.insertEntries(model.count(), {FormatEntry(dir, song.fileName())});
        model.select(model.count() - 1);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_mine = m_env->path(QStringLiteral("fonts/Mine.sf2"));
        QVERIFY(QDir().mkpath(QFileInfo(m_mine).absolutePath()));
        QVERIFY(QFile::link(TestEnvironment::smallSoundFont(), m_mine));
        MidiWriter song(0, 500);
        song.note(song.addTrack(), 0, 2000, 0, 60);
        m_song = m_env->path(QStringLiteral("songs/song.mid"));
        QVERIFY(QDir().mkpath(QFileInfo(m_song).absolutePath()));
        QVERIFY(song.save(m_song));
    }

    void init()
    {
        QFile::remove(Preferences::defaultPath());
        QFile::remove(m_env->configDir() + QStringLiteral("/Lyrette.ini"));
        QFile::remove(m_env->dataDir() + QStringLiteral("/LyrtRes.dat"));
        m_prompter = ScriptedPrompter();
        m_dialogs = ScriptedFileDialogs();
        newWindow();
    }
    void cleanup()
    {
        m_window.reset();
        MediaPlayer::setSoundFontPath(TestEnvironment::smallSoundFont());
    }

    // The field holds the SoundFont in use, selected, with the focus; the dialog is
    // window-modal and the window's code went on at once (open(), no loop of its own).
    void opensOnTheOneInUse()
    {
        SoundFontDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("SoundFont"));
        QLineEdit *txt = field(dialog);
        QCOMPARE(txt->text(), TestEnvironment::smallSoundFont());
        QCOMPARE(txt->selectedText(), txt->text());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(txt));
        QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("lblBesideSong")));
    }

    // A path typed over the selection and Return: applied, remembered, and there again in
    // the next run's window and dialog.
    void aTypedPathAndReturnApply()
    {
        SoundFontDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::keyClicks(field(dialog), m_mine);
        QTest::keyClick(field(dialog), Qt::Key_Return);
        QTRY_VERIFY(!m_window->findChild<SoundFontDialog *>());
        QCOMPARE(m_window->player().soundFont(), m_mine);
        QCOMPARE(storedSoundFont(), m_mine);

        newWindow();
        QCOMPARE(m_window->player().soundFont(), m_mine);
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(field(dialog)->text(), m_mine);
    }

    // Browse... asks the common dialog for SoundFonts, where the one in use lies; the folder
    // Add Songs opens in is not moved by it. The choice lands in the field; OK applies it.
    void browseFillsTheField()
    {
        const QString songsFolder = m_window->dialog().directory();
        SoundFontDialog *dialog = openDialog();
        QVERIFY(dialog);
        m_dialogs.setNextOpenFiles({m_mine});
        click(dialog, "cmdBrowse");
        QCOMPARE(m_dialogs.openCount, 1);
        QCOMPARE(m_dialogs.lastFilter, QStringLiteral("SoundFonts (*.sf2 *.sf3)"));
        QVERIFY(!m_dialogs.lastMultiSelect);
        QCOMPARE(m_dialogs.lastDirectory, QFileInfo(TestEnvironment::smallSoundFont()).absolutePath());
        QCOMPARE(field(dialog)->text(), m_mine);
        QCOMPARE(m_window->player().soundFont(), QString()); // not before OK
        QCOMPARE(m_window->dialog().directory(), songsFolder);

        // A cancelled Browse leaves the field as it was.
        click(dialog, "cmdBrowse");
        QCOMPARE(field(dialog)->text(), m_mine);
        click(dialog, "cmdOK");
        QTRY_VERIFY(!m_window->findChild<SoundFontDialog *>());
        QCOMPARE(m_window->player().soundFont(), m_mine);
        QCOMPARE(storedSoundFont(), m_mine);
    }

    // System Default names the system's SoundFont and chooses it; Cancel changes nothing.
    void systemDefaultAndCancel()
    {
        Preferences().setSoundFont(m_mine);
        newWindow();
        SoundFontDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(field(dialog)->text(), m_mine);
        QTest::keyClicks(field(dialog), QStringLiteral("/somewhere/else.sf2"));
        click(dialog, "cmdCancel");
        QTRY_VERIFY(!m_window->findChild<SoundFontDialog *>());
        QCOMPARE(m_window->player().soundFont(), m_mine);
        QCOMPARE(storedSoundFont(), m_mine);

        dialog = openDialog();
        QVERIFY(dialog);
        click(dialog, "cmdSystemDefault");
        QCOMPARE(field(dialog)->text(), TestEnvironment::smallSoundFont());
        click(dialog, "cmdOK");
        QTRY_VERIFY(!m_window->findChild<SoundFontDialog *>());
        QCOMPARE(m_window->player().soundFont(), QString());
        QCOMPARE(storedSoundFont(), QString());
    }

    void choiceReadsTheField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("choice");
        const QString home = QDir::homePath();
        QTest::newRow("a path") << "/data/fonts/x.sf2" << "/data/fonts/x.sf2";
        QTest::newRow("blanks around") << "  /data/x.sf3 " << "/data/x.sf3";
        QTest::newRow("untidy") << "/data//fonts/../x.sf2" << "/data/x.sf2";
        QTest::newRow("home") << "~/x.sf2" << home + "/x.sf2";
        QTest::newRow("relative") << "fonts/x.sf2" << home + "/fonts/x.sf2";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("the system's") << TestEnvironment::smallSoundFont() << "";
    }

    void choiceReadsTheField()
    {
        QFETCH(QString, text);
        QFETCH(QString, choice);
        SoundFontDialog dialog(QString(), TestEnvironment::smallSoundFont(), QString(),
                               m_window->dialog(), nullptr);
        field(&dialog)->setText(text);
        QCOMPARE(dialog.choice(), choice);
    }

    // While the song plays on a SoundFont of its own, the dialog says so.
    void saysWhenTheSongHasItsOwn()
    {
        const QString folder = m_env->path(QStringLiteral("own"));
        QVERIFY(QDir().mkpath(folder));
        const QString own = folder + QStringLiteral("/song.sf2");
        QVERIFY(QFile::link(TestEnvironment::smallSoundFont(), own));
        QVERIFY(QFile::copy(m_song, folder + QStringLiteral("/song.mid")));
        const QString plain = m_song;
        m_song = folder + QStringLiteral("/song.mid");
        playSong();
        m_song = plain;
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
        SoundFontDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *note = dialog->findChild<QLabel *>(QStringLiteral("lblBesideSong"));
        QVERIFY(note);
        QVERIFY(note->text().contains(own));
    }

    // A chosen SoundFont that cannot be read is named once; the song plays on the system's.
    void aBadChoiceIsSaidOnce()
    {
        const QString bad = m_env->path(QStringLiteral("fonts/broken.sf2"));
        QVERIFY(writeFile(bad, "this is no SoundFont"));
        Preferences().setSoundFont(bad);
        newWindow();
        playSong();
        QTRY_COMPARE(m_prompter.shown.size(), 1);
        QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
        QCOMPARE(m_prompter.shown[0].text,
                 QStringLiteral("Cannot use the SoundFont %1: it is not a SoundFont, or it is "
                                "damaged or cut short. The song plays on the next SoundFont in "
                                "line (the one chosen in Tools > SoundFont..., then the system's).")
                     .arg(bad));
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
        QCOMPARE(m_window->player().songSoundFont(), TestEnvironment::smallSoundFont());
        playSong();
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
        QTest::qWait(20); // a second message, were there one, would be shown by now
        QCOMPARE(m_prompter.shown.size(), 1);
    }

    void missingOrUnreadableIsSaidSo_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << false << "the file does not exist";
        QTest::newRow("unreadable") << true << "the file cannot be read";
    }

    void missingOrUnreadableIsSaidSo()
    {
        QFETCH(bool, exists);
        QFETCH(QString, why);
        const QString path = m_env->path(QStringLiteral("fonts/gone.sf2"));
        QFile::remove(path);
        if (exists) {
            QVERIFY(QFile::copy(TestEnvironment::smallSoundFont(), path));
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            if (QFileInfo(path).isReadable())
                QSKIP("running as a user who reads every file");
        }
        QVERIFY(PlaybackController::soundFontFailedMessage(path).contains(path + QStringLiteral(": ") + why + QStringLiteral(".")));
        QFile::remove(path);
    }

    // With no SoundFont on the machine, the first MIDI song says what is missing in place of
    // "Cannot start sound"; once: the next ones are skipped as songs that do not start.
    void noSoundFontSaysWhatIsMissing()
    {
        MediaPlayer::setSoundFontPath(m_env->path(QStringLiteral("nowhere/default-GM.sf2")));
        newWindow();
        playSong();
        const QString missing = QStringLiteral(
            "No General MIDI SoundFont is installed: install the package fluid-soundfont-gm or "
            "choose one in Tools > SoundFont...");
        QTRY_COMPARE(m_prompter.texts(), QStringList{missing});
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Closed);
        playSong();
        QTest::qWait(50);
        QCOMPARE(m_prompter.texts(), QStringList{missing});

        // Choosing one plays the next song.
        m_window->player().setSoundFont(m_mine);
        playSong();
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    }
};

QTEST_MAIN(TestSoundFontDialog)
#include "test_soundfontdialog.moc"
