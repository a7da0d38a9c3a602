#include "platform/media/mediacontrol.h"

// Placeholder until the devices land: opens nothing, so Mode stays 524.
namespace {
MediaControl::Output g_defaultOutput = MediaControl::Output::Real;
}

MediaControl::MediaControl(QWidget *parent) : QFrame(parent) { setFrameShape(QFrame::Box); }
MediaControl::~MediaControl() = default;
void MediaControl::setCommand(const QString &) {}
QString MediaControl::FileName() const { return {}; }
void MediaControl::setFileName(const QString &) {}
QString MediaControl::DeviceType() const { return {}; }
void MediaControl::setDeviceType(const QString &) {}
qint64 MediaControl::To() const { return 0; }
void MediaControl::setTo(qint64) {}
int MediaControl::Mode() const { return ModeNotOpen; }
qint64 MediaControl::Length() const { return 0; }
qint64 MediaControl::Position() const { return 0; }
int MediaControl::UpdateInterval() const { return 0; }
void MediaControl::setUpdateInterval(int) {}
void MediaControl::setDefaultOutput(Output output) { g_defaultOutput = output; }
void MediaControl::setOutput(Output) {}
MediaControl::Output MediaControl::output() const { return g_defaultOutput; }
QVector<float> MediaControl::pullFrames(int frames) { return QVector<float>(frames * 2); }
int MediaControl::sampleRate() { return 44100; }
void MediaControl::setSoundFontPath(const QString &) {}
