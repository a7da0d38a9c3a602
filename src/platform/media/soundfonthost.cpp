#include "platform/media/soundfonthost.h"

#include "platform/media/fluidlog.h"
#include "platform/media/samplerate.h"

#include <QFileInfo>
#include <QMetaObject>

namespace {
QString g_overridePath;
}

SoundFontHost::SoundFontHost(QObject *parent) : QObject(parent) {}

SoundFontHost::~SoundFontHost()
{
    joinLoader();
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

void SoundFontHost::joinLoader()
{
    if (m_loader.joinable())
        m_loader.join();
}

void SoundFontHost::setOverridePath(const QString &path) { g_overridePath = path; }

QString SoundFontHost::systemSoundFont()
{
    static const char *const places[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",   "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",      "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",   "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",
        "/usr/share/soundfonts/default.sf3",      "/usr/share/soundfonts/FluidR3_GM.sf3",
        "/usr/local/share/soundfonts/default.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/soundfonts/TimGM6mb.sf2",
    };
    for (const char *place : places) {
        const QFileInfo info(QString::fromLatin1(place));
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return {};
}

void SoundFontHost::load(bool wait)
{
    quietFluidSynth();
    if (m_state.load() == Idle) {
        m_path = g_overridePath.isEmpty() ? systemSoundFont() : g_overridePath;
        m_state.store(Loading);
        if (wait) {
            loadNow();
            emit finished();
            return;
        }
        m_loader = std::thread([this] {
            loadNow();
            QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
        });
        return;
    }
    if (wait && m_state.load() == Loading)
        joinLoader(); // finished() still arrives, queued
}

void SoundFontHost::loadNow()
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    // The player advances with the rendered frames, so a song's time is exactly the sound's.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    // We reset the synthesizer ourselves when a song is opened; the player's own reset at the
    // end of a song would cut the release of its last notes.
    fluid_settings_setint(settings, "player.reset-synth", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t *synth = new_fluid_synth(settings);
    const bool loaded = synth && !m_path.isEmpty()
                        && fluid_synth_sfload(synth, m_path.toLocal8Bit().constData(), 1) != FLUID_FAILED;
    if (!loaded) {
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        m_state.store(Failed, std::memory_order_release);
        return;
    }
    m_settings = settings;
    m_synth = synth;
    m_state.store(Ready, std::memory_order_release);
}

void SoundFontHost::claim(SynthUser *user)
{
    if (m_owner && m_owner != user)
        m_owner->lose();
    m_owner = user;
}

void SoundFontHost::release(SynthUser *user)
{
    if (m_owner == user)
        m_owner = nullptr;
}
