#include "app/commandline.h"

#include "playlist/localfile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// The options that QGuiApplication and QApplication take away for themselves (Qt 6), with
// whether a value follows. Qt reads each with one dash or two.
struct QtOption {
    const char *name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},    {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},      {"qwindowgeometry", true},    {"geometry", true},
    {"qwindowtitle", true}, {"title", true},             {"qwindowicon", true},
    {"icon", true},        {"display", true},            {"name", true},
    {"session", true},     {"style", true},              {"stylesheet", true},
    {"qmljsdebugger", true}, {"reverse", false},         {"testability", false},
    {"widgetcount", false}, {"nograb", false},           {"dograb", false},
    {"sync", false},       {"visual", true},             {"ncols", true},
    {"cmap", false},
};

// How many arguments, from `i` on, are one of Qt's own options: 0 when it is none.
int qtOptionLength(const QStringList &arguments, qsizetype i)
{
    QString argument = arguments.at(i);
    if (argument.startsWith(QLatin1String("--")))
        argument.remove(0, 2);
    else if (argument.startsWith(QLatin1Char('-')))
        argument.remove(0, 1);
    else
        return 0;
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? argument : argument.left(equals);
    for (const QtOption &option : kQtOptions) {
        if (name != QLatin1String(option.name))
            continue;
        if (!option.takesValue || equals >= 0)
            return 1;
        return i + 1 < arguments.size() ? 2 : 1;
    }
    return 0;
}

} // namespace

void DescribeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("MIDI Lyrette plays a list of MIDI songs and WAV sounds. The files given "
                       "are added to the end of the list and the first of them plays; a folder "
                       "adds the MIDI and WAV files in it and in its subfolders. When MIDI "
                       "Lyrette is running already, its window takes the files."));
    // "-dash.mid" is one unknown option, never -d -a -s -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("MIDI or WAV files, or folders of them."),
                                 QStringLiteral("[FILE|FOLDER...]"));
}

CommandLine ParseCommandLine(const QStringList &arguments, const QString &currentDirectory)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    CommandLine line;

    // Qt's own options go before the parser sees the rest; after "--" nothing is an option.
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--")) {
            ours << arguments.mid(i);
            break;
        }
        const int length = i == 0 ? 0 : qtOptionLength(arguments, i);
        if (length > 0) {
            i += length - 1;
            continue;
        }
        ours << arguments.at(i);
    }

    const bool parsed = parser.parse(ours);
    // Asked for help or the version, the program only prints them, whatever else was given.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::ShowText;
        return line;
    }
    if (!parsed) {
        line.action = CommandLine::Action::Fail;
        // The parser names an option without its dashes: the argument is named as typed.
        const QStringList unknownNames = parser.unknownOptionNames();
        QString unknown;
        for (qsizetype i = 1; i < ours.size() && ours.at(i) != QLatin1String("--"); ++i) {
            QString name = ours.at(i);
            if (!name.startsWith(QLatin1Char('-')))
                continue;
            name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
            if (unknownNames.contains(name.section(QLatin1Char('='), 0, 0))) {
                unknown = ours.at(i);
                break;
            }
        }
        line.error = unknown.isEmpty()
                         ? parser.errorText()
                         : QStringLiteral("unknown option '%1' (a file of that name: -- %1)")
                               .arg(unknown);
        return line;
    }
    for (const QString &argument : parser.positionalArguments()) {
        if (argument.isEmpty())
            continue;
        const LocalFile file = CheckLocalFile(argument, currentDirectory);
        if (file.accepted())
            line.paths << file.path;
        else
            line.skipped.append({file.path, file.reason()});
    }
    return line;
}

void ReportSkipped(const CommandLine &line)
{
    for (const CommandLine::Skipped &skipped : line.skipped)
        std::fprintf(stderr, "lyrette: %s: %s\n", QFile::encodeName(skipped.name).constData(),
                     skipped.reason.toLocal8Bit().constData());
}
