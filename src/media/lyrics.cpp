#include "media/lyrics.h"

#include "media/midifile.h"

#include <QSet>
#include <QStringDecoder>

#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

const QString kUtf8 = QStringLiteral("UTF-8");
const QString kWindows1252 = QStringLiteral("WINDOWS-1252");

// Windows-1252 at 0x80 to 0x9F; the five bytes it leaves undefined stand for themselves, as
// Windows decodes them (and are then dropped as control characters).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar b = uchar(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kWindows1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

// Whether the texts, one after another, are valid UTF-8 (a character may be split between two):
// no stray or missing continuation bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(const QList<QByteArray> &texts)
{
    int needed = 0;       // continuation bytes still to come
    uchar low = 0x80, high = 0xBF; // the range of the next continuation byte
    for (const QByteArray &text : texts) {
        for (const char c : text) {
            const uchar b = uchar(c);
            if (needed > 0) {
                if (b < low || b > high)
                    return false;
                --needed;
                low = 0x80;
                high = 0xBF;
                continue;
            }
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed = 2;
                if (b == 0xE0)
                    low = 0xA0; // overlong below
                else if (b == 0xED)
                    high = 0x9F; // surrogates above
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed = 3;
                if (b == 0xF0)
                    low = 0x90;
                else if (b == 0xF4)
                    high = 0x8F;
            } else {
                return false;
            }
        }
    }
    return needed == 0;
}

// Decodes valid UTF-8 texts one after another with one decoder, so that a character split
// between two events (as some programs cut syllables by bytes) comes out whole, in the later one.
QStringList decodeUtf8(const QList<QByteArray> &texts)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QStringList out;
    for (const QByteArray &text : texts)
        out.append(decoder.decode(text));
    return out;
}

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// The texts in `encoding` through the C library's iconv, one after another as decodeUtf8 does.
// False when iconv does not know the encoding or a text is not valid in it.
bool decodeIconv(const QString &encoding, const QList<QByteArray> &texts, QStringList *out)
{
    const iconv_t opened = iconv_open("UTF-8", encoding.toLatin1().constData());
    if (opened == iconv_t(-1))
        return false;
    const std::unique_ptr<void, IconvCloser> cd(opened);
    QByteArray pending; // the start of a character cut off at the end of the last text
    for (const QByteArray &text : texts) {
        QByteArray in = pending + text;
        pending.clear();
        QByteArray utf8(in.size() * 4 + 16, Qt::Uninitialized);
        char *inPtr = in.data();
        size_t inLeft = size_t(in.size());
        char *outPtr = utf8.data();
        size_t outLeft = size_t(utf8.size());
        while (inLeft > 0) {
            if (iconv(opened, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            if (errno == EINVAL) { // incomplete: it may go on in the next text
                pending = QByteArray(inPtr, qsizetype(inLeft));
                break;
            }
            return false; // EILSEQ, or E2BIG, which four bytes a byte never needs
        }
        if (out)
            out->append(QString::fromUtf8(utf8.constData(), utf8.size() - qsizetype(outLeft)));
    }
    return pending.isEmpty();
}

// Line breaks stay (they end lines); tabs become blanks; other control characters, the byte
// order mark and the C1 controls go.
QString cleaned(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\t')
            out.append(QLatin1Char(' '));
        else if (u == '\r' || u == '\n' || (u >= 0x20 && u != 0x7F && (u < 0x80 || u >= 0xA0) && u != 0xFEFF))
            out.append(c);
    }
    return out;
}

bool isHeader(const QByteArray &bytes)
{
    return bytes.size() >= 2 && bytes[0] == '@' && bytes[1] >= 'A' && bytes[1] <= 'Z';
}

// Builds the lines from the words in song order.
class LineBuilder
{
public:
    void add(double ms, const QString &word)
    {
        QString text = word;
        if (text.startsWith(QLatin1Char('\\'))) {
            breakLine(true);
            text.remove(0, 1);
        } else if (text.startsWith(QLatin1Char('/'))) {
            breakLine(false);
            text.remove(0, 1);
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                continue;
            append(ms, text.mid(start, i - start));
            if (i < text.size()) {
                // A carriage return ends a line, a line feed a paragraph; CR LF is one line end.
                const bool crLf = text[i] == QLatin1Char('\r') && i + 1 < text.size()
                                  && text[i + 1] == QLatin1Char('\n');
                breakLine(text[i] == QLatin1Char('\n'));
                if (crLf)
                    ++i;
            }
            start = i + 1;
        }
    }

    QVector<LyricLine> finish()
    {
        breakLine(false);
        return m_lines;
    }

private:
    // Blanks before a line's first word sing nothing: the line begins with its first word.
    void append(double ms, const QString &text)
    {
        if (text.trimmed().isEmpty() && m_current.syllables.isEmpty())
            return;
        if (!text.isEmpty())
            m_current.syllables.append({ms, text});
    }

    // Ends the current line (a line with nothing to sing is dropped); with `paragraph` the next
    // one begins a paragraph.
    void breakLine(bool paragraph)
    {
        if (!m_current.syllables.isEmpty()) {
            m_current.startsParagraph = m_paragraph && !m_lines.isEmpty();
            m_lines.append(m_current);
            m_paragraph = false;
        }
        m_paragraph = m_paragraph || paragraph;
        m_current = LyricLine();
    }

    QVector<LyricLine> m_lines;
    LyricLine m_current;
    bool m_paragraph = false;
};

} // namespace

QString LyricLine::text() const
{
    QString out;
    for (const LyricSyllable &s : syllables)
        out += s.text;
    return out.trimmed();
}

QString Lyrics::text() const
{
    QStringList out;
    for (const LyricLine &line : lines) {
        if (line.startsParagraph)
            out << QString();
        out << line.text();
    }
    return out.join(QLatin1Char('\n'));
}

LyricsPlace LyricsAt(const Lyrics &lyrics, double ms)
{
    LyricsPlace place;
    if (lyrics.lines.isEmpty())
        return place;
    const auto begun = std::upper_bound(lyrics.lines.cbegin(), lyrics.lines.cend(), ms,
                                        [](double t, const LyricLine &l) { return t < l.ms(); });
    place.line = begun == lyrics.lines.cbegin() ? 0 : int(begun - lyrics.lines.cbegin()) - 1;
    const LyricLine &line = lyrics.lines[place.line];
    place.current = line.text();
    QString sung;
    for (const LyricSyllable &s : line.syllables) {
        if (s.ms > ms)
            break;
        sung += s.text;
    }
    // As a prefix of the shown line: without the blanks it starts with, no longer than it.
    const qsizetype lead = [&line] {
        QString all;
        for (const LyricSyllable &s : line.syllables)
            all += s.text;
        qsizetype n = 0;
        while (n < all.size() && all[n].isSpace())
            ++n;
        return n;
    }();
    place.sung = sung.mid(lead).left(place.current.size());
    if (place.line + 1 < lyrics.lines.size())
        place.next = lyrics.lines[place.line + 1].text();
    return place;
}

QString SongTextEncoding(const QList<QByteArray> &texts)
{
    if (isUtf8(texts))
        return kUtf8;
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector)
        return kWindows1252;
    for (const QByteArray &text : texts) {
        // Lines apart, as the detector learned from running text.
        uchardet_handle_data(detector.get(), text.constData(), size_t(text.size()));
        uchardet_handle_data(detector.get(), "\n", 1);
    }
    uchardet_data_end(detector.get());
    const QString found = QString::fromLatin1(uchardet_get_charset(detector.get())).toUpper();
    if (found.isEmpty() || found == QLatin1String("ASCII") || found == QLatin1String("ISO-8859-1")
        || found == kWindows1252 || found == kUtf8)
        return kWindows1252;
    return decodeIconv(found, texts, nullptr) ? found : kWindows1252;
}

QStringList DecodeSongTexts(const QList<QByteArray> &texts)
{
    QStringList out;
    if (texts.isEmpty())
        return out;
    const QString encoding = SongTextEncoding(texts);
    if (encoding == kUtf8) {
        out = decodeUtf8(texts);
    } else if (encoding != kWindows1252) {
        decodeIconv(encoding, texts, &out);
    } else {
        for (const QByteArray &text : texts)
            out << decodeWindows1252(text);
    }
    for (QString &text : out)
        text = cleaned(text);
    return out;
}

Lyrics LyricsOfSong(const MidiSong &song)
{
    // Which events are the words: lyric events where there are any, else the text events of
    // the karaoke tracks. Headers are read from both kinds.
    bool hasLyricEvents = false;
    QSet<int> wordsTracks, headerTracks;
    for (const MidiText &t : song.texts) {
        if (t.type == MidiText::Lyric && !isHeader(t.bytes) && !t.bytes.trimmed().isEmpty())
            hasLyricEvents = true;
        if (t.type == MidiText::Text && isHeader(t.bytes))
            headerTracks.insert(t.track);
        if (t.type == MidiText::TrackName
            && t.bytes.trimmed().compare("words", Qt::CaseInsensitive) == 0)
            wordsTracks.insert(t.track);
    }
    // The track a karaoke file names "Words" holds them; without one, the tracks with headers.
    const QSet<int> karaokeTracks = wordsTracks.isEmpty() ? headerTracks : wordsTracks;
    enum class Role { Word, Header, Name };
    struct Piece {
        const MidiText *text;
        Role role;
    };
    QList<Piece> pieces;
    bool named = false;
    for (const MidiText &t : song.texts) {
        if (t.type == MidiText::TrackName) {
            if (t.track == 0 && !named) {
                pieces.append({&t, Role::Name});
                named = true;
            }
        } else if (isHeader(t.bytes)) {
            pieces.append({&t, Role::Header});
        } else if (hasLyricEvents ? t.type == MidiText::Lyric : karaokeTracks.contains(t.track)) {
            pieces.append({&t, Role::Word});
        }
    }

    QList<QByteArray> bytes;
    bytes.reserve(pieces.size());
    for (const Piece &p : std::as_const(pieces))
        bytes.append(p.text->bytes);
    const QStringList decoded = DecodeSongTexts(bytes);
    if (decoded.size() != pieces.size())
        return {};

    Lyrics lyrics;
    QString trackName;
    LineBuilder lines;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &text = decoded[i];
        switch (pieces[i].role) {
        case Role::Name:
            trackName = text.simplified();
            break;
        case Role::Header: {
            if (text.size() < 2 || text[0] != QLatin1Char('@'))
                break; // not in the song's encoding after all
            const QChar tag = text.at(1);
            const QString value = text.mid(2).simplified();
            if (tag == QLatin1Char('T')) {
                if (lyrics.title.isEmpty())
                    lyrics.title = value;
                else if (!value.isEmpty())
                    lyrics.info << value;
            } else if (tag == QLatin1Char('L')) {
                lyrics.language = value;
            } else if (tag == QLatin1Char('I') && !value.isEmpty()) {
                lyrics.info << value;
            }
            break;
        }
        case Role::Word:
            lines.add(pieces[i].text->ms, text);
            break;
        }
    }
    if (lyrics.title.isEmpty())
        lyrics.title = trackName;
    lyrics.lines = lines.finish();
    return lyrics;
}
