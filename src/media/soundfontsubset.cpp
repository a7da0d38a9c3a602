/*
 * Cuts the preset index of a SoundFont 2 file down to chosen presets and serves the result through
 * file callbacks as if it were a whole file. A subset starts with a walk over the file's chunks,
 * or with another subset's memory, and both ways meet in subsetOf(), which parses the old records
 * and writes new ones with renumbered links. NewSubsetLoader() then registers the subset under a
 * made-up name in a table guarded by a mutex, and openFile() looks that name up. From there each
 * open handle carries its own position, and readFile() joins the real file's front part to the
 * subset's index in memory. DivideIntoShares() works only on the lists that subsetOf() filled in.
 */
#include "media/soundfontsubset.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Record sizes of the preset data's sub-chunks, and the generators that point further down.
constexpr int kPhdr = 38, kBag = 4, kMod = 10, kGen = 4, kInst = 22, kShdr = 46;
constexpr quint16 kInstrumentGen = 41, kSampleIdGen = 53;

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }
void put16(char *p, quint16 v) { qToLittleEndian<quint16>(v, p); }
void put32(char *p, quint32 v) { qToLittleEndian<quint32>(v, p); }

// A view into the buffer that was parsed: it owns nothing, so that buffer must outlive it. at()
// checks no bounds; callers compare with count() first.
struct Chunk {
    const char *data = nullptr;
    qsizetype size = 0;
    int count(int record) const { return int(size / record); }
    const char *at(int index, int record) const { return data + qsizetype(index) * record; }
};

// The nine sub-chunks of the preset data, each of whole records with its terminal one.
struct Hydra {
    Chunk phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;

    bool read(const QByteArray &list)
    {
        const struct {
            const char *id;
            Chunk *chunk;
            int record;
        } parts[] = {{"phdr", &phdr, kPhdr}, {"pbag", &pbag, kBag}, {"pmod", &pmod, kMod},
                     {"pgen", &pgen, kGen},  {"inst", &inst, kInst}, {"ibag", &ibag, kBag},
                     {"imod", &imod, kMod},  {"igen", &igen, kGen},  {"shdr", &shdr, kShdr}};
        qsizetype at = 12; // "LIST", size, "pdta"
        for (const auto &part : parts) {
            // The sub-chunks must come in exactly this order, and the 8 bytes of id and size must
            // lie inside the list before they are read.
            if (at + 8 > list.size() || std::memcmp(list.constData() + at, part.id, 4) != 0)
                return false;
            const quint32 size = u32(list.constData() + at + 4);
            // At least one record is required, so count() - 1 is always a valid index of the
            // terminal one. A phdr of 114 bytes passes as 3 records of 38: two presets and the
            // terminal.
            if (size % quint32(part.record) != 0 || size < quint32(part.record)
                || at + 8 + qsizetype(size) > list.size())
                return false;
            part.chunk->data = list.constData() + at + 8;
            part.chunk->size = size;
            at += 8 + size;
        }
        return true;
    }
};

// No padding byte is written after an odd body: the record sizes here are all even, and so is the
// list made of them.
void appendChunk(QByteArray &out, const char *id, const QByteArray &body)
{
    char header[8];
    std::memcpy(header, id, 4);
    put32(header + 4, quint32(body.size()));
    out.append(header, 8);
    out.append(body);
}

// Copies the zones [from, to) of a preset or an instrument (bags, their generators and
// modulators) into the new chunks; `remap` gives the new index for the generator `linkGen`
// (an instrument of a preset zone, a sample of an instrument zone). False on a bad index.
template <typename Remap>
bool copyZones(const Chunk &bags, const Chunk &gens, const Chunk &mods, int from, int to,
               quint16 linkGen, Remap remap, QByteArray &newBags, QByteArray &newGens,
               QByteArray &newMods)
{
    // Zone `to` itself is not copied, but its bag is read as the end of the zone before it, so it
    // must exist. With from == to nothing is copied and the result is true.
    if (from > to || to >= bags.count(kBag))
        return false;
    for (int bag = from; bag < to; ++bag) {
        // A bag holds only where its generators and modulators start; they end where the next
        // bag's start.
        const int gen0 = u16(bags.at(bag, kBag)), gen1 = u16(bags.at(bag + 1, kBag));
        const int mod0 = u16(bags.at(bag, kBag) + 2), mod1 = u16(bags.at(bag + 1, kBag) + 2);
        // The end indexes may reach the terminal record but not pass it, which also keeps the
        // pointers taken below inside the chunks.
        if (gen0 > gen1 || gen1 >= gens.count(kGen) || mod0 > mod1 || mod1 >= mods.count(kMod))
            return false;
        char record[kBag];
        // The zone starts at the number of records written so far, so its bag has to be made
        // before its own generators and modulators are appended.
        put16(record, quint16(newGens.size() / kGen));
        put16(record + 2, quint16(newMods.size() / kMod));
        newBags.append(record, kBag);
        for (int gen = gen0; gen < gen1; ++gen) {
            char g[kGen];
            std::memcpy(g, gens.at(gen, kGen), kGen);
            // Only the link is rewritten, as its index counts records of the old list. Every other
            // generator is copied byte for byte.
            if (u16(g) == linkGen) {
                const int index = remap(int(u16(g + 2)));
                if (index < 0)
                    return false;
                put16(g + 2, quint16(index));
            }
            newGens.append(g, kGen);
        }
        newMods.append(mods.at(mod0, kMod), (mod1 - mod0) * kMod);
    }
    return true;
}

// The terminal bag after the last zone, and the terminal generator and modulator records.
void closeZones(const Chunk &gens, const Chunk &mods, QByteArray &newBags, QByteArray &newGens,
                QByteArray &newMods)
{
    char record[kBag];
    // Taken before the terminal records are appended, so that the terminal bag points at them:
    // after three copied generators it says 3, and the terminal generator becomes number 3. That
    // index also ends the last real zone.
    put16(record, quint16(newGens.size() / kGen));
    put16(record + 2, quint16(newMods.size() / kMod));
    newBags.append(record, kBag);
    newGens.append(gens.at(gens.count(kGen) - 1, kGen), kGen);
    newMods.append(mods.at(mods.count(kMod) - 1, kMod), kMod);
}

// Program and bank as one number: bank 0, program 40 gives 40, and bank 128, program 0 gives
// 16384. Anything outside those ranges gives -1, and such a preset is neither offered nor copied.
int keyOf(const Chunk &phdr, int preset)
{
    const int program = u16(phdr.at(preset, kPhdr) + 20);
    const int bank = u16(phdr.at(preset, kPhdr) + 22);
    return bank <= 128 && program < 128 ? bank * 128 + program : -1;
}

// When several presets have the same key the first one wins, the same one that subsetOf() copies.
int presetOf(const Hydra &hydra, int presets, int key)
{
    for (int preset = 0; preset < presets; ++preset)
        if (keyOf(hydra.phdr, preset) == key)
            return preset;
    return -1;
}

// The samples that the preset's zones reach through their instruments; the indexes were
// checked when the subset was made.
QVector<int> samplesOf(const Hydra &hydra, int preset)
{
    QVector<int> samples;
    if (preset < 0)
        return samples;
    // Appends what the zones link to, each index once and in the order met. Since `out` is
    // searched as a whole, a sample reached through two instruments of the preset is still listed
    // once.
    const auto zonesOf = [](const Chunk &bags, const Chunk &gens, int from, int to, quint16 linkGen,
                            QVector<int> &out) {
        for (int bag = from; bag < to; ++bag) {
            for (int gen = u16(bags.at(bag, kBag)); gen < u16(bags.at(bag + 1, kBag)); ++gen)
                if (u16(gens.at(gen, kGen)) == linkGen && !out.contains(u16(gens.at(gen, kGen) + 2)))
                    out << u16(gens.at(gen, kGen) + 2);
        }
    };
    QVector<int> instruments;
    zonesOf(hydra.pbag, hydra.pgen, u16(hydra.phdr.at(preset, kPhdr) + 24),
            u16(hydra.phdr.at(preset + 1, kPhdr) + 24), kInstrumentGen, instruments);
    for (int instrument : std::as_const(instruments))
        zonesOf(hydra.ibag, hydra.igen, u16(hydra.inst.at(instrument, kInst) + 20),
                u16(hydra.inst.at(instrument + 1, kInst) + 20), kSampleIdGen, samples);
    return samples;
}

// The bytes of 16-bit sample data of those samples.
qint64 sampleBytes(const Hydra &hydra, const QVector<int> &samples)
{
    qint64 bytes = 0;
    for (int sample : samples) {
        // Start and end count 16-bit sample points, not bytes: 1000 to 5000 makes 8000 bytes. An
        // end at or before the start counts as nothing.
        const quint32 start = u32(hydra.shdr.at(sample, kShdr) + 20);
        const quint32 end = u32(hydra.shdr.at(sample, kShdr) + 24);
        bytes += end > start ? 2 * qint64(end - start) : 0;
    }
    return bytes;
}

// The subsets that the loader's callbacks know, by the name they are loaded under.
std::mutex g_lock;
QHash<QByteArray, std::shared_ptr<SoundFontSubset>> g_subsets;

// One open file. It owns `file` until closeFile(); `position` is used only with a subset and
// counts in the joined file, while a real file keeps its place in `file`.
struct Handle {
    std::shared_ptr<SoundFontSubset> subset; // null: a real file, read as it is
    std::FILE *file = nullptr;
    qint64 position = 0;
};

void *openFile(const char *name)
{
    std::shared_ptr<SoundFontSubset> subset;
    {
        // The lock covers only the lookup. The copied pointer then keeps the subset alive for the
        // handle, whatever happens to the table.
        std::lock_guard<std::mutex> lock(g_lock);
        subset = g_subsets.value(QByteArray(name));
    }
    // A registered name is no path on disk, so the subset's real path is opened in its place.
    std::FILE *file = std::fopen(subset ? QFile::encodeName(subset->path).constData() : name, "rb");
    if (!file)
        return nullptr;
    return new Handle{std::move(subset), file, 0};
}

int readFile(void *buffer, fluid_long_long_t count, void *opaque)
{
    auto *handle = static_cast<Handle *>(opaque);
    char *out = static_cast<char *>(buffer);
    if (!handle->subset) {
        // A short read is a failure: the callback gives either all `count` bytes or an error.
        return std::fread(out, 1, size_t(count), handle->file) == size_t(count) ? FLUID_OK
                                                                                 : FLUID_FAILED;
    }
    const SoundFontSubset &subset = *handle->subset;
    qint64 at = handle->position;
    // Reads are bounded by the joined size, not by that of the real file. A refused read leaves
    // the position as it was.
    if (count < 0 || at + count > subset.size())
        return FLUID_FAILED;
    qint64 left = count;
    // The file itself up to its preset data (with the RIFF size of the subset), then the
    // subset's own preset data.
    if (at < subset.hydraOffset) {
        const qint64 part = std::min(left, subset.hydraOffset - at);
        // Seeks before each read, since seekFile() moves only `position` and leaves the real file
        // where it was.
        if (std::fseek(handle->file, long(at), SEEK_SET) != 0
            || std::fread(out, 1, size_t(part), handle->file) != size_t(part))
            return FLUID_FAILED;
        // Bytes 4 to 7 of the file hold the RIFF size, low byte first, and a read may cover just
        // some of them. Four bytes read from position 6 get only the two high bytes of the size,
        // at out[0] and out[1].
        for (qint64 i = std::max<qint64>(at, 4); i < std::min<qint64>(at + part, 8); ++i)
            out[i - at] = char((subset.riffSize >> (8 * (i - 4))) & 0xff);
        out += part;
        at += part;
        left -= part;
    }
    // Whatever is left lies in the subset's index. If the read began before it, `at` now equals
    // hydraOffset and the copy starts at its first byte.
    if (left > 0)
        std::memcpy(out, subset.hydra.constData() + (at - subset.hydraOffset), size_t(left));
    handle->position += count;
    return FLUID_OK;
}

int seekFile(void *opaque, fluid_long_long_t offset, int origin)
{
    auto *handle = static_cast<Handle *>(opaque);
    if (!handle->subset)
        return std::fseek(handle->file, long(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
    // Only the position changes here. The end is that of the joined file, and a seek exactly to it
    // is allowed.
    qint64 to = offset;
    if (origin == SEEK_CUR)
        to += handle->position;
    else if (origin == SEEK_END)
        to += handle->subset->size();
    if (to < 0 || to > handle->subset->size())
        return FLUID_FAILED;
    handle->position = to;
    return FLUID_OK;
}

fluid_long_long_t tellFile(void *opaque)
{
    auto *handle = static_cast<Handle *>(opaque);
    return handle->subset ? handle->position : std::ftell(handle->file);
}

int closeFile(void *opaque)
{
    auto *handle = static_cast<Handle *>(opaque);
    std::fclose(handle->file);
    delete handle;
    return FLUID_OK;
}

// The subset of the preset data `list` (a whole LIST pdta chunk found at `hydraOffset` in the
// file `path`) that holds the presets `choose` picks.
std::shared_ptr<SoundFontSubset>
subsetOf(const QString &path, qint64 hydraOffset, const QByteArray &list,
         const std::function<QVector<int>(const QVector<int> &keys)> &choose);

} // namespace

// Walks the three top-level lists by their headers alone, so the sample data is skipped, never
// loaded. Only the preset data is read into memory, and subsetOf() does the rest.
std::shared_ptr<SoundFontSubset>
MakeSoundFontSubset(const QString &path,
                    const std::function<QVector<int>(const QVector<int> &keys)> &choose)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // RIFF sfbk: LIST INFO, LIST sdta, LIST pdta, in this order and nothing after.
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "sfbk")
        return nullptr;
    qint64 at = 12;
    qint64 hydraOffset = -1;
    quint32 hydraSize = 0;
    for (const char *id : {"INFO", "sdta", "pdta"}) {
        if (!file.seek(at))
            return nullptr;
        const QByteArray header = file.read(12);
        if (header.size() != 12 || !header.startsWith("LIST") || header.mid(8, 4) != id)
            return nullptr;
        const quint32 size = u32(header.constData() + 4);
        if (std::strcmp(id, "pdta") == 0) {
            hydraOffset = at;
            hydraSize = size;
        }
        // A chunk of odd size is followed by a padding byte that its size leaves out: with size
        // 101 the next one begins 110 bytes further on.
        at += 8 + qint64(size) + (size & 1);
    }
    // The size comes from the file, so it is held against the real length and a limit of 64 MiB
    // before that much memory is asked for.
    if (hydraOffset < 0 || hydraOffset + 8 + qint64(hydraSize) > file.size()
        || hydraSize > (64u << 20))
        return nullptr;
    if (!file.seek(hydraOffset))
        return nullptr;
    const QByteArray list = file.read(8 + qint64(hydraSize));
    if (list.size() != 8 + qint64(hydraSize))
        return nullptr;
    return subsetOf(path, hydraOffset, list, choose);
}

std::shared_ptr<SoundFontSubset> MakeSoundFontSubset(const SoundFontSubset &of, const QVector<int> &keys)
{
    // The subset's preset data is laid out as a file's, and its samples' headers still point
    // into the file's sample data.
    return subsetOf(of.path, of.hydraOffset, of.hydra, [&keys](const QVector<int> &) { return keys; });
}

namespace {

// Works from the top down: presets, then the instruments they name, then the samples those name.
// Each pass hands out the new indexes that the next one writes records for, so the passes can't be
// reordered. The chunks point into `list`, while the result holds its own copies.
std::shared_ptr<SoundFontSubset>
subsetOf(const QString &path, qint64 hydraOffset, const QByteArray &list,
         const std::function<QVector<int>(const QVector<int> &keys)> &choose)
{
    Hydra hydra;
    if (!hydra.read(list))
        return nullptr;
    auto subset = std::make_shared<SoundFontSubset>();
    subset->path = path;
    subset->hydraOffset = hydraOffset;
    const int presets = hydra.phdr.count(kPhdr) - 1; // the last is the terminal one
    const int instruments = hydra.inst.count(kInst) - 1;
    const int samples = hydra.shdr.count(kShdr) - 1;
    for (int preset = 0; preset < presets; ++preset)
        if (keyOf(hydra.phdr, preset) >= 0)
            subset->keys << keyOf(hydra.phdr, preset);
    if (presets <= 0 || instruments <= 0 || samples <= 0)
        return nullptr;
    const QVector<int> chosen = choose(subset->keys);

    QByteArray phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // New index by old one, -1 while nothing has named it.
    QVector<int> newInstrument(instruments, -1), newSample(samples, -1);
    QVector<int> instrumentOrder, sampleOrder;
    // Numbers an instrument the first time it is named: old instruments 7, 3, 7 become 0, 1, 0,
    // and instrumentOrder holds 7, 3. An index outside the real records gives -1, which makes
    // copyZones() fail.
    const auto instrumentIndex = [&](int old) {
        if (old < 0 || old >= instruments)
            return -1;
        if (newInstrument[old] < 0) {
            newInstrument[old] = int(instrumentOrder.size());
            instrumentOrder << old;
        }
        return newInstrument[old];
    };
    const auto sampleIndex = [&](int old) {
        if (old < 0 || old >= samples)
            return -1;
        if (newSample[old] < 0) {
            newSample[old] = int(sampleOrder.size());
            sampleOrder << old;
        }
        return newSample[old];
    };
    for (int preset = 0; preset < presets; ++preset) {
        const int key = keyOf(hydra.phdr, preset);
        // The presets keep the order of the file, not that of `chosen`, and a second preset with
        // the same key is left out.
        if (key < 0 || !chosen.contains(key) || subset->chosenKeys.contains(key))
            continue;
        subset->chosenKeys << key;
        // Placeholders keep the three lists in step; the values are filled in once every zone has
        // been checked.
        subset->chosenBytes << 0;
        subset->chosenSamples << QVector<int>();
        char record[kPhdr];
        std::memcpy(record, hydra.phdr.at(preset, kPhdr), kPhdr);
        // The preset's first bag is the next one to be written, so this comes before copyZones()
        // adds to pbag.
        put16(record + 24, quint16(pbag.size() / kBag));
        phdr.append(record, kPhdr);
        if (!copyZones(hydra.pbag, hydra.pgen, hydra.pmod, u16(hydra.phdr.at(preset, kPhdr) + 24),
                       u16(hydra.phdr.at(preset + 1, kPhdr) + 24), kInstrumentGen,
                       instrumentIndex, pbag, pgen, pmod))
            return nullptr;
    }
    if (subset->chosenKeys.isEmpty())
        return nullptr;
    char terminal[kPhdr];
    std::memcpy(terminal, hydra.phdr.at(presets, kPhdr), kPhdr);
    // Points at the terminal bag, which closeZones() adds only afterwards. This is also how the
    // last chosen preset's zones get their end.
    put16(terminal + 24, quint16(pbag.size() / kBag));
    phdr.append(terminal, kPhdr);
    closeZones(hydra.pgen, hydra.pmod, pbag, pgen, pmod);

    // Instruments as the presets named them (the list grows no more: presets are done).
    for (int i = 0; i < instrumentOrder.size(); ++i) {
        const int old = instrumentOrder[i];
        char record[kInst];
        std::memcpy(record, hydra.inst.at(old, kInst), kInst);
        put16(record + 20, quint16(ibag.size() / kBag));
        inst.append(record, kInst);
        if (!copyZones(hydra.ibag, hydra.igen, hydra.imod, u16(hydra.inst.at(old, kInst) + 20),
                       u16(hydra.inst.at(old + 1, kInst) + 20), kSampleIdGen, sampleIndex, ibag,
                       igen, imod))
            return nullptr;
    }
    // The buffer made for the larger preset record is used again; only its first kInst bytes count
    // here.
    std::memcpy(terminal, hydra.inst.at(instruments, kInst), kInst);
    put16(terminal + 20, quint16(ibag.size() / kBag));
    inst.append(terminal, kInst);
    closeZones(hydra.igen, hydra.imod, ibag, igen, imod);

    // What each preset reads of sample data: every sample of every instrument it names, once.
    for (int i = 0; i < subset->chosenKeys.size(); ++i) {
        // Counted on the old records, so the sample numbers are the old ones too. samplesOf()
        // checks no indexes and relies on copyZones() having accepted these zones above.
        subset->chosenSamples[i] = samplesOf(hydra, presetOf(hydra, presets, subset->chosenKeys[i]));
        subset->chosenBytes[i] = sampleBytes(hydra, subset->chosenSamples[i]);
    }

    // The samples' headers; their data stays where it is in the file. A stereo partner that
    // is not in the subset is not linked.
    for (int old : std::as_const(sampleOrder)) {
        char record[kShdr];
        std::memcpy(record, hydra.shdr.at(old, kShdr), kShdr);
        // The link holds an old index and has to be translated. By now newSample is complete, so a
        // partner that comes later in sampleOrder is found as well.
        const int link = u16(record + 42);
        put16(record + 42, quint16(link < samples && newSample[link] >= 0 ? newSample[link] : 0));
        shdr.append(record, kShdr);
    }
    shdr.append(hydra.shdr.at(samples, kShdr), kShdr);

    // With the LIST header put before it, this gives the 12 bytes that Hydra::read() skips, so a
    // subset can be cut from this one in turn.
    QByteArray body("pdta");
    appendChunk(body, "phdr", phdr);
    appendChunk(body, "pbag", pbag);
    appendChunk(body, "pmod", pmod);
    appendChunk(body, "pgen", pgen);
    appendChunk(body, "inst", inst);
    appendChunk(body, "ibag", ibag);
    appendChunk(body, "imod", imod);
    appendChunk(body, "igen", igen);
    appendChunk(body, "shdr", shdr);
    subset->hydra.clear();
    appendChunk(subset->hydra, "LIST", body);
    // The RIFF size leaves out its own 8-byte header: an offset of 1000 and 200 bytes of index
    // give 1192. size() counts `hydra`, so that must be filled first.
    subset->riffSize = quint32(subset->size() - 8);
    return subset;
}

} // namespace

fluid_sfloader_t *NewSubsetLoader(fluid_settings_t *settings,
                                  std::shared_ptr<SoundFontSubset> subset, QByteArray *name)
{
    fluid_sfloader_t *loader = new_fluid_defsfloader(settings);
    if (!loader)
        return nullptr;
    fluid_sfloader_set_callbacks(loader, openFile, readFile, seekFile, tellFile, closeFile);
    static int made = 0;
    // Guards the counter as well as the table. The number makes each name unique, so two subsets
    // of one file don't replace each other. On failure above, neither `name` nor the table is
    // touched.
    std::lock_guard<std::mutex> lock(g_lock);
    *name = QFile::encodeName(subset->path) + "#subset" + QByteArray::number(++made);
    g_subsets.insert(*name, std::move(subset));
    return loader;
}

std::vector<QVector<int>> DivideIntoShares(const SoundFontSubset &subset, int count)
{
    // A count of zero or less gives no shares at all.
    std::vector<QVector<int>> shares(size_t(std::max(count, 0)));
    if (shares.empty())
        return shares;
    // Presets that use a sample in common go together: in two shares, each would read a copy.
    const int presets = int(subset.chosenKeys.size());
    QVector<int> parent(presets);
    for (int i = 0; i < presets; ++i)
        parent[i] = i;
    // Follows the parents to the one that stands for the whole group, shortening the path on the
    // way so that later lookups take fewer steps.
    const auto root = [&parent](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    QHash<int, int> userOf; // a sample, and the first preset that uses it
    for (int i = 0; i < presets; ++i) {
        for (int sample : subset.chosenSamples.value(i)) {
            const auto user = userOf.constFind(sample);
            if (user == userOf.constEnd())
                userOf.insert(sample, i);
            else
                parent[root(i)] = root(*user);
        }
    }
    struct Group {
        QVector<int> keys;
        qint64 bytes = 0;
    };
    std::vector<Group> groups;
    QHash<int, int> groupOf;
    for (int i = 0; i < presets; ++i) {
        const int r = root(i);
        if (!groupOf.contains(r)) {
            groupOf.insert(r, int(groups.size()));
            groups.emplace_back();
        }
        Group &group = groups[size_t(groupOf.value(r))];
        group.keys << subset.chosenKeys[i];
        group.bytes += subset.chosenBytes.value(i);
    }
    // The largest first, each to the share that has least so far.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return a.bytes > b.bytes; });
    std::vector<qint64> bytes(shares.size(), 0);
    for (const Group &group : groups) {
        // On a tie the first share is taken. Groups of 50, 30, 30 and 10 in two shares go to the
        // first, second, second and first, 60 each. With fewer groups than shares, some shares
        // stay empty.
        const size_t least = size_t(std::min_element(bytes.begin(), bytes.end()) - bytes.begin());
        shares[least] << group.keys;
        bytes[least] += group.bytes;
    }
    return shares;
}
