// The installed program: `cmake --install` of this build into a temporary prefix, what the tree
// holds, whether the desktop entry, the metainfo and the icon fit together, and what the
// desktop's own checkers (desktop-file-validate, appstreamcli) say of them.
#include "app/appicon.h"

#include <QtTest>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <optional>

namespace {

const QList<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

enum class Kind { Program, Text, Svg, Png };

struct InstalledFile {
    QString path; // relative to the prefix
    Kind kind;
    int size = 0; // px, for a PNG
};

// Everything the install puts under the prefix, and nothing more.
QList<InstalledFile> expectedFiles()
{
    QList<InstalledFile> files = {
        {QStringLiteral("bin/lyrette"), Kind::Program},
        {QStringLiteral("share/applications/io.github.lyrette.Lyrette.desktop"), Kind::Text},
        {QStringLiteral("share/metainfo/io.github.lyrette.Lyrette.metainfo.xml"), Kind::Text},
        {QStringLiteral("share/icons/hicolor/scalable/apps/lyrette.svg"), Kind::Svg},
    };
    for (const int size : kIconSizes)
        files.append({QStringLiteral("share/icons/hicolor/%1x%1/apps/lyrette.png").arg(size), Kind::Png, size});
    return files;
}

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    // A bound for a hung tool, not a wait: each of these ends in well under a second.
    result.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString describe(const Run &run, const QString &what)
{
    return QStringLiteral("%1 (exit code %2):\n%3").arg(what).arg(run.exitCode).arg(run.output);
}

// The keys of a desktop entry's [Desktop Entry] group, values as written.
QHash<QString, QString> desktopEntryKeys(const QString &path)
{
    QFile file(path);
    QHash<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

QSet<QString> listValue(const QString &value)
{
    const QStringList items = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return QSet<QString>(items.begin(), items.end());
}

// What a metainfo file says of the program it describes.
struct Metainfo {
    QString type;
    QString id;
    QString launchable;
    QString binary;
    QString projectLicense;
    QString homepage;
    QSet<QString> mediaTypes;
    QString error;
};

Metainfo readMetainfo(const QString &path)
{
    Metainfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        info.error = file.errorString();
        return info;
    }
    QXmlStreamReader xml(&file);
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            if (open.isEmpty())
                info.type = xml.attributes().value(QLatin1String("type")).toString();
            const QString parent = open.isEmpty() ? QString() : open.last();
            open << name;
            if (parent == QLatin1String("component") && name == QLatin1String("id"))
                info.id = xml.readElementText();
            else if (parent == QLatin1String("component") && name == QLatin1String("launchable"))
                info.launchable = xml.readElementText();
            else if (parent == QLatin1String("component") && name == QLatin1String("project_license"))
                info.projectLicense = xml.readElementText();
            else if (parent == QLatin1String("component") && name == QLatin1String("url")
                     && xml.attributes().value(QLatin1String("type")) == QLatin1String("homepage"))
                info.homepage = xml.readElementText();
            else if (parent == QLatin1String("provides") && name == QLatin1String("binary"))
                info.binary = xml.readElementText();
            else if (parent == QLatin1String("provides") && name == QLatin1String("mediatype"))
                info.mediaTypes << xml.readElementText();
            else
                continue;
            open.removeLast(); // readElementText() consumed the end element
        } else if (xml.isEndElement()) {
            open.removeLast();
        }
    }
    if (xml.hasError())
        info.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return info;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void installedFiles_data();
    void installedFiles();
    void nothingElseIsInstalled();
    void programNeedsNothingFromTheBuild();

    void desktopEntry_data();
    void desktopEntry();
    void desktopEntryNamesWhatIsInstalled();
    void metainfoDescribesTheDesktopEntry();

    void desktopFileValidator();
    void appstreamValidator_data();
    void appstreamValidator();

    void windowIconIsTheInstalledIcon();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
    std::optional<QByteArray> m_manifest; // the build's own install manifest, if it had one
};

void TestInstall::initTestCase()
{
    QVERIFY2(m_prefix.isValid(), qPrintable(m_prefix.errorString()));

    // `cmake --install` always writes install_manifest.txt into the build folder; a manifest
    // of a real install must come back afterwards, and none may be left where there was none.
    QFile manifest(QStringLiteral(LYRETTE_BUILD_DIR "/install_manifest.txt"));
    if (manifest.open(QIODevice::ReadOnly))
        m_manifest = manifest.readAll();

    // A DESTDIR of the caller's would put the tree below it, not in the prefix.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    const Run install = run(QStringLiteral(LYRETTE_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(LYRETTE_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()},
                            environment);
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(describe(install, QStringLiteral("cmake --install"))));
}

void TestInstall::cleanupTestCase()
{
    const QString path = QStringLiteral(LYRETTE_BUILD_DIR "/install_manifest.txt");
    if (!m_manifest) {
        QFile::remove(path);
        return;
    }
    QFile manifest(path);
    if (manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        manifest.write(*m_manifest);
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("size");
    for (const InstalledFile &file : expectedFiles())
        QTest::newRow(qPrintable(file.path)) << file.path << file.kind << file.size;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(Kind, kind);
    QFETCH(int, size);

    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), kind == Kind::Program);

    if (kind == Kind::Png) {
        const QImage image(info.filePath());
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel()); // the tile's rounded corners show the desktop behind
    } else if (kind == Kind::Svg) {
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
        const QStringList viewBox = xml.attributes().value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '));
        QCOMPARE(viewBox.size(), 4);
        QCOMPARE(viewBox[2], viewBox[3]); // a theme's icon is square
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
}

void TestInstall::nothingElseIsInstalled()
{
    QStringList expected;
    for (const InstalledFile &file : expectedFiles())
        expected << file.path;
    QStringList found;
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(m_prefix.path()).relativeFilePath(it.next());
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

void TestInstall::programNeedsNothingFromTheBuild()
{
    // The libraries of the program are linked in; every shared library it loads must come from
    // the system, never from the build or source tree, or the installed program breaks the day
    // the build folder goes.
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    if (ldd.isEmpty())
        QSKIP("ldd is not installed");
    const Run libraries = run(ldd, {installed(QStringLiteral("bin/lyrette"))});
    QVERIFY2(libraries.finished && libraries.exitCode == 0, qPrintable(describe(libraries, QStringLiteral("ldd"))));
    QVERIFY2(!libraries.output.contains(QLatin1String("not found")), qPrintable(libraries.output));
    for (const QString &tree : {QStringLiteral(LYRETTE_BUILD_DIR), QStringLiteral(LYRETTE_SOURCE_DIR)})
        QVERIFY2(!libraries.output.contains(QDir::cleanPath(tree) + QLatin1Char('/')), qPrintable(libraries.output));
    QVERIFY(libraries.output.contains(QLatin1String("libQt6Widgets")));
}

void TestInstall::desktopEntry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isList"); // a list compares as a set: its order means nothing

    QTest::newRow("Type") << "Type" << "Application" << false;
    QTest::newRow("Name") << "Name" << "MIDI Lyrette" << false;
    // %F: a file manager hands over every chosen file in one start, as local paths.
    QTest::newRow("Exec") << "Exec" << "lyrette %F" << false;
    QTest::newRow("Icon") << "Icon" << "lyrette" << false;
    QTest::newRow("Terminal") << "Terminal" << "false" << false;
    QTest::newRow("Categories") << "Categories" << "AudioVideo;Audio;Player;" << true;
    // One window takes every file: the desktop offers no "New Window" for it.
    QTest::newRow("SingleMainWindow") << "SingleMainWindow" << "true" << false;
    QTest::newRow("MimeType") << "MimeType"
                              << "audio/midi;audio/x-midi;audio/sp-midi;audio/x-wav;audio/wav;audio/vnd.wave;" << true;
}

void TestInstall::desktopEntry()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, isList);

    const QHash<QString, QString> keys = desktopEntryKeys(installed(QStringLiteral("share/applications/io.github.lyrette.Lyrette.desktop")));
    QVERIFY2(keys.contains(key), qPrintable(key));
    if (isList)
        QCOMPARE(listValue(keys.value(key)), listValue(value));
    else
        QCOMPARE(keys.value(key), value);
}

void TestInstall::desktopEntryNamesWhatIsInstalled()
{
    // The desktop finds the program on the PATH by the first word of Exec, and the icon in the
    // theme's folders by the name in Icon: both must be what the install put there.
    const QHash<QString, QString> keys = desktopEntryKeys(installed(QStringLiteral("share/applications/io.github.lyrette.Lyrette.desktop")));
    const QString program = keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + program)).isExecutable());
    QCOMPARE(keys.value(QStringLiteral("TryExec"), program), program);

    const QString icon = keys.value(QStringLiteral("Icon"));
    QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    for (const int size : kIconSizes)
        QVERIFY2(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon))),
                 qPrintable(QString::number(size)));
}

void TestInstall::metainfoDescribesTheDesktopEntry()
{
    // Software centres join the metainfo to the desktop entry by the launchable's name, and
    // offer the program for the media types that the metainfo provides.
    const Metainfo info = readMetainfo(installed(QStringLiteral("share/metainfo/io.github.lyrette.Lyrette.metainfo.xml")));
    QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
    QCOMPARE(info.type, QStringLiteral("desktop-application"));
    // A reverse-DNS id, as AppStream asks of a desktop application, and the desktop entry's
    // name the same.
    QCOMPARE(info.id, QStringLiteral("io.github.lyrette.Lyrette"));
    QCOMPARE(info.launchable, info.id + QStringLiteral(".desktop"));
    QVERIFY(!info.projectLicense.isEmpty());
    QVERIFY(info.homepage.startsWith(QLatin1String("https://")));
    QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/applications/") + info.launchable)));
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + info.binary)).isExecutable());

    const QHash<QString, QString> keys = desktopEntryKeys(installed(QStringLiteral("share/applications/io.github.lyrette.Lyrette.desktop")));
    QCOMPARE(info.mediaTypes, listValue(keys.value(QStringLiteral("MimeType"))));
}

void TestInstall::desktopFileValidator()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
    const Run check = run(validator, {installed(QStringLiteral("share/applications/io.github.lyrette.Lyrette.desktop"))});
    QVERIFY2(check.finished, qPrintable(describe(check, validator)));
    // Errors make it end with 1; warnings and hints do not. SingleMainWindow came with version
    // 1.5 of the format, which validators before desktop-file-utils 0.27 (Debian 12 has 0.26)
    // do not know: they call it an error, and that one error alone is no fault of the file.
    QStringList errors;
    for (const QString &line : check.output.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("error:"))
            && !line.contains(QLatin1String("key \"SingleMainWindow\" in group \"Desktop Entry\", but keys extending")))
            errors << line;
    QVERIFY2(errors.isEmpty(), qPrintable(describe(check, validator)));
    QVERIFY2(check.exitCode == 0 || check.output.contains(QLatin1String("SingleMainWindow")),
             qPrintable(describe(check, validator)));
}

void TestInstall::appstreamValidator_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    QTest::newRow("the metainfo file") << "validate" << "share/metainfo/io.github.lyrette.Lyrette.metainfo.xml";
    // The whole tree: also checks that the desktop entry the metainfo launches is there.
    QTest::newRow("the installed tree") << "validate-tree" << "";
}

void TestInstall::appstreamValidator()
{
    QFETCH(QString, command);
    QFETCH(QString, target);

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (Debian package appstream)");
    // Its own cache and locale data stay out of the user's folders.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    const Run check = run(validator, {command, QStringLiteral("--no-net"), installed(target)}, environment);
    QVERIFY2(check.finished, qPrintable(describe(check, validator)));
    // It ends with a non-zero code for warnings too: neither errors ("E:") nor warnings ("W:")
    // may be left. The verdict must be there, or it validated nothing.
    QVERIFY2(check.output.contains(QLatin1String("Validation was successful")),
             qPrintable(describe(check, validator)));
    static const QRegularExpression problem(QStringLiteral("^\\s*[EW]:"), QRegularExpression::MultilineOption);
    QVERIFY2(!check.output.contains(problem), qPrintable(describe(check, validator)));
    QVERIFY2(check.exitCode == 0, qPrintable(describe(check, validator)));
}

void TestInstall::windowIconIsTheInstalledIcon()
{
    // The window carries the same drawings the desktop shows for the program, one per size, so
    // no size is scaled from another.
    const QIcon icon = lyretteIcon();
    QVERIFY(!icon.isNull());
    QList<int> sizes;
    for (const QSize &size : icon.availableSizes()) {
        QCOMPARE(size.width(), size.height());
        sizes << size.width();
    }
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, kIconSizes);

    for (const int size : kIconSizes) {
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage installedImage = QImage(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/lyrette.png").arg(size)))
                                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(shown == installedImage, qPrintable(QString::number(size)));
    }
}

QTEST_MAIN(TestInstall)
#include "test_install.moc"
