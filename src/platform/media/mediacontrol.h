#pragma once

#include <QFrame>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class Output;
class Transport;

// mmc1: the media transport control. It plays one file at a time on the "sequencer" (MIDI,
// FluidSynth) or the "waveaudio" (WAV, libsndfile) device and shows Play, Pause and Stop buttons
// that act on the device directly. The rest of the program drives it only through these
// properties and signals. Times are milliseconds. GUI thread only.
class MediaControl : public QFrame
{
    Q_OBJECT
public:
    enum : int {
        ModeNotOpen = 524,
        ModeStopped = 525,
        ModePlaying = 526,
        ModePaused = 529,
        ModeOpen = 530,
    };

    // Where sound goes: the system's sound server, or nowhere until a test pulls frames.
    enum class Output { Real, Manual };

    explicit MediaControl(QWidget *parent = nullptr);
    ~MediaControl() override;

    // "open", "play", "pause", "stop", "seek" (to To), "close"; acts at once.
    void setCommand(const QString &command);

    QString FileName() const;
    void setFileName(const QString &path);
    QString DeviceType() const;
    void setDeviceType(const QString &type); // "sequencer" or "waveaudio"
    qint64 To() const;
    void setTo(qint64 ms);
    int Mode() const;
    qint64 Length() const;   // ms; 0 when nothing is open
    qint64 Position() const; // ms; never above Length
    int UpdateInterval() const;
    void setUpdateInterval(int ms); // 0: no status events

    // Test seams. setDefaultOutput applies to controls created afterwards.
    static void setDefaultOutput(Output output);
    void setOutput(Output output);
    Output output() const;
    // Sound goes to outputs made by `factory` (empty: the system's sound server or card).
    using OutputFactory = std::function<std::unique_ptr<::Output>(Transport &)>;
    void setOutputFactory(OutputFactory factory);
    // Manual output: renders `frames` stereo frames (interleaved L/R) at sampleRate().
    QVector<float> pullFrames(int frames);
    static int sampleRate();
    // Replaces the lookup of the system's General MIDI SoundFont (tests use a small one).
    static void setSoundFontPath(const QString &path);

signals:
    void Done(int notifyCode);     // completion: 1 played to its end; queued to the GUI thread
    void StatusUpdate();           // every UpdateInterval ms, also with nothing open
    void PlayClick(bool &cancel);  // a button was clicked; set cancel to skip its own action
    void PauseClick(bool &cancel); // (direct connections only)
    void StopClick(bool &cancel);
    void ModeChange(int mode);     // Mode changed

private:
    struct Private;
    void openDevice();
    void startPlaying();
    void soundFontFinished();
    void songEnded(quint64 generation);
    void watchOutput();
    void clickButton(int which);
    void refresh(); // buttons and ModeChange to suit the mode

    std::unique_ptr<Private> d;
};
