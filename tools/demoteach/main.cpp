// demoteach: prepares a laid-out working directory for the demonstration run:
// the cavities of both simulated moulds taught, and the display language.
//
//   demoteach [--language 0..3] DIR
#include "tools/demoteach/DemoMoulds.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Exit code 2 stands for a wrong call, 1 for a write that failed after its reason went to stderr;
// 0 means all that was asked for is stored.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Teaches the simulated moulds' cavities in a monitor working directory.");
    parser.addHelpOption();
    parser.addOption({"language", "Display language: 0 简体中文, 1 English, 2 繁體中文, 3 日本語.", "n"});
    parser.addPositionalArgument("dir", "The monitor's working directory (laid out by cmake --install).");
    parser.process(app);
    // The directory becomes the current one because the demomoulds functions use relative paths;
    // setCurrent() fails if it doesn't exist.
    if (parser.positionalArguments().size() != 1 || !QDir::setCurrent(parser.positionalArguments().front())) {
        std::fprintf(stderr, "demoteach: want one existing working directory\n");
        return 2;
    }
    if (!demomoulds::teachTheCavities())
        return 1;
    if (parser.isSet("language")) {
        bool ok = false;
        // toInt() returns 0 for unreadable text, which is a valid language here, so ok has to be
        // tested as well.
        const int language = parser.value("language").toInt(&ok);
        if (!ok || language < 0 || language > 3) {
            std::fprintf(stderr, "demoteach: --language wants 0..3\n");
            return 2;
        }
        if (!demomoulds::setLanguage(language))
            return 1;
    }
    return 0;
}
