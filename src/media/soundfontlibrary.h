#pragma once

#include "media/soundfonthost.h"

#include <functional>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

// The SoundFonts a player has loaded, a host for each, so that no file is read twice: the
// system's default, the listener's choice and those beside songs. A host that nothing keeps is
// let go of once more than a few are kept; one still loading never is, as its loader would
// have to be waited for. GUI thread.
class SoundFontLibrary : public QObject
{
    Q_OBJECT
public:
    explicit SoundFontLibrary(QObject *parent = nullptr);
    // Stops every loader first: the hosts go only then.
    ~SoundFontLibrary() override;

    // The same file under another name (a link) is the same SoundFont.
    static QString keyOf(const QString &path);

    // The host for `path`, made (Idle, not loading yet) if there is none.
    SoundFontHost &host(const QString &path);
    // Keeps `host`, made and maybe loading elsewhere (the start's, before the player), as the
    // one for its file (loadedPath()), so that its SoundFont is not read a second time. There
    // must be none for that file yet.
    SoundFontHost &adopt(std::unique_ptr<SoundFontHost> host);
    // The host for `path`, or nullptr.
    SoundFontHost *find(const QString &path) const;
    // Lets go of the host for `path` if it failed, so that the file is read anew.
    void forgetFailed(const QString &path);
    // Lets go of every failed host and of the loaded ones beyond the few asked for last, but
    // never of those `keep` says (whatever plays, or is to) nor of one still loading. The
    // synthesizers of a host let go of must be gone already.
    void trim(const std::function<bool(const SoundFontHost *)> &keep);
    // Stops every loader thread (finished() may still come, queued).
    void joinLoaders();
    int count() const { return int(m_entries.size()); }

signals:
    // A host's loading or presets are done (SoundFontHost::finished()).
    void finished();

private:
    struct Entry {
        QString key;
        std::unique_ptr<SoundFontHost> host;
        quint64 used = 0; // when it was asked for last
    };
    Entry *entry(const QString &key) const;

    std::vector<Entry> m_entries;
    quint64 m_clock = 0;
};
