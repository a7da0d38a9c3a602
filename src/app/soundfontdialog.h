#pragma once

#include <QDialog>
#include <QString>

class CommonDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// Tools > SoundFont...: the SoundFont MIDI songs play on. The path field holds the one in use,
// with the focus and its text selected, so that a path typed over it and Return apply it;
// Browse... picks a file through the program's common dialog, System Default names the
// system's. Window-modal, shown with open(): nothing waits for it. GUI thread.
class SoundFontDialog : public QDialog
{
    Q_OBJECT
public:
    // `chosen`: the listener's SoundFont ("" for the system's); `systemDefault`: the system's
    // ("" when there is none); `besideSong`: the SoundFont beside the song that plays, when it
    // plays on that one ("" otherwise).
    SoundFontDialog(const QString &chosen, const QString &systemDefault, const QString &besideSong,
                    CommonDialog &files, QWidget *parent);

    // The field as a choice: an absolute path, or "" for the system's default (the field
    // empty or naming the system's). "~/" is the home folder, and so is a relative path's
    // start.
    QString choice() const;

    static const QString Filter; // for the common dialog

signals:
    // OK or Return: the SoundFont to play on, as choice() gives it.
    void soundFontChosen(const QString &path);

private:
    void browse();

    QString m_systemDefault;
    CommonDialog &m_files;
    QLineEdit *m_txtSoundFont = nullptr;
};
