// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's program: the main window and the toolkit's event loop.
#include "display/window/main_window.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Decodes the Morse telemetry beacon of the ORVANTE satellite."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Scripts and file managers pass a log or a recording to open.
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral(
            "A beacon log to open in the input box, or a recording (WAV, FLAC, Ogg or MP3, "
            "told by its content) whose transcript goes there."),
        QStringLiteral("[file]"));
    // A CW decoder's macro or a script starts the window for a pass.
    parser.addOption(QCommandLineOption(
        QStringLiteral("follow"),
        QStringLiteral("Follow <file>, a beacon log that a CW decoder is still writing."),
        QStringLiteral("file")));
    // The window starts on the receiver's side of a pass.
    parser.addOption(QCommandLineOption(
        QStringLiteral("listen"),
        QStringLiteral("Listen to <device>, a sound input's id or description, or \"default\"."),
        QStringLiteral("device")));
}

// --help and --version are answered before the window system is reached, so that they
// work in a terminal without a display.
bool asksForTextOnly(int argc, char *argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char *option : {"--help", "-h", "-?", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("orvante-cw"));
    QCoreApplication::setApplicationVersion(QLatin1String(PROJECT_VERSION));
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        parser.process(app); // prints the answer and ends the program
        return 0;
    }

    QApplication app(argc, argv);
    // Ties the window to its desktop entry, for its icon in docks and task bars.
    QGuiApplication::setDesktopFileName(QLatin1String(APPLICATION_ID));
    parser.process(app);
    const bool follow = parser.isSet(QStringLiteral("follow"));
    if (parser.positionalArguments().size() > (follow ? 0 : 1)) {
        std::fputs(follow ? "orvante-cw: a file to open and --follow cannot both be given\n"
                          : "orvante-cw: only one file can be given\n",
                   stderr);
        return 1;
    }
    MainWindow window;
    window.show();
    // A log or recording that cannot be read is reported over the window, which stays open;
    // a recording is heard in the background.
    if (follow)
        window.followBeaconLog(parser.value(QStringLiteral("follow")));
    else if (!parser.positionalArguments().isEmpty())
        window.openBeaconLog(parser.positionalArguments().front());
    // Below the log's text, if one was given. An input that is not there is told over the
    // window, which stays open.
    if (parser.isSet(QStringLiteral("listen")))
        window.listen(parser.value(QStringLiteral("listen")));
    return app.exec();
}
