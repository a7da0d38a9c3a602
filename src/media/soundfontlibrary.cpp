/*
 * Keeps one SoundFontHost per file in a list searched by the key that keyOf() makes of its path. A
 * lookup through host() stamps the entry from a running clock, and trim() later ranks idle hosts
 * by that stamp. Hosts sit behind unique_ptr, so references handed out outlast growth of the list,
 * until trim() or forgetFailed() erases their entry.
 */
#include "media/soundfontlibrary.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
// Loaded SoundFonts kept beyond those in use: a few songs with SoundFonts of their own
// alternate in a list without each reading its file again, and a big one is not held long.
constexpr int kKeptUnused = 2;
} // namespace

SoundFontLibrary::SoundFontLibrary(QObject *parent) : QObject(parent) {}

SoundFontLibrary::~SoundFontLibrary() { joinLoaders(); }

QString SoundFontLibrary::keyOf(const QString &path)
{
    // canonicalFilePath() resolves links but is empty for a file that does not exist, so a missing
    // file is keyed by its cleaned absolute path instead.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

SoundFontLibrary::Entry *SoundFontLibrary::entry(const QString &key) const
{
    // The pointer leads into the vector, so it holds only until an entry is added or erased.
    for (const Entry &e : m_entries)
        if (e.key == key)
            return const_cast<Entry *>(&e);
    return nullptr;
}

SoundFontHost &SoundFontLibrary::host(const QString &path)
{
    const QString key = keyOf(path);
    if (Entry *e = entry(key)) {
        e->used = ++m_clock;
        return *e->host;
    }
    auto host = std::make_unique<SoundFontHost>(key);
    connect(host.get(), &SoundFontHost::finished, this, &SoundFontLibrary::finished);
    m_entries.push_back(Entry{key, std::move(host), ++m_clock});
    return *m_entries.back().host;
}

SoundFontHost &SoundFontLibrary::adopt(std::unique_ptr<SoundFontHost> host)
{
    // The key is taken before the host is moved into its entry, which leaves this pointer null.
    const QString key = keyOf(host->loadedPath());
    Q_ASSERT(!entry(key));
    connect(host.get(), &SoundFontHost::finished, this, &SoundFontLibrary::finished);
    m_entries.push_back(Entry{key, std::move(host), ++m_clock});
    return *m_entries.back().host;
}

SoundFontHost *SoundFontLibrary::find(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    // Unlike host(), this leaves the stamp alone: looking a host up does not save it from trim().
    Entry *e = entry(keyOf(path));
    return e ? e->host.get() : nullptr;
}

void SoundFontLibrary::forgetFailed(const QString &path)
{
    const QString key = keyOf(path);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) {
                                       return e.key == key
                                              && e.host->state() == SoundFontHost::Failed;
                                   }),
                    m_entries.end());
}

void SoundFontLibrary::trim(const std::function<bool(const SoundFontHost *)> &keep)
{
    // Of the loaded ones nothing keeps, the few asked for last stay too.
    std::vector<const SoundFontHost *> stays;
    std::vector<const Entry *> unused;
    // A failed or Idle host that keep() does not name lands in neither list, and so goes below.
    for (const Entry &e : m_entries) {
        if (keep(e.host.get()))
            stays.push_back(e.host.get());
        else if (e.host->state() == SoundFontHost::Ready)
            unused.push_back(&e);
    }
    // Latest first: with unused stamps 9, 4 and 7, the hosts stamped 9 and 7 stay and 4 goes.
    std::sort(unused.begin(), unused.end(),
              [](const Entry *a, const Entry *b) { return a->used > b->used; });
    for (size_t i = 0; i < unused.size() && int(i) < kKeptUnused; ++i)
        stays.push_back(unused[i]->host.get());
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) {
                                       return std::find(stays.begin(), stays.end(),
                                                        e.host.get())
                                                  == stays.end()
                                              && e.host->state() != SoundFontHost::Loading;
                                   }),
                    m_entries.end());
}

void SoundFontLibrary::joinLoaders()
{
    // Waits for each loader in turn; a host already joined returns at once, so calling this again
    // before destruction is harmless.
    for (Entry &e : m_entries)
        e.host->joinLoader();
}
