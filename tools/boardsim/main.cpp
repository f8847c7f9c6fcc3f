// boardsim: the IO board and a moulding machine behind it, on a pseudo-terminal
// linked as COM<n>, for running the monitor without a machine.
#include "tools/boardsim/PtyBoardServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

// Ends run() and the timer thread alike; set by a signal, by the timer or by main() once run() has
// returned.
std::atomic<bool> stopRequested{false};

// A handler may do very little, so it only sets the flag; the summary and the clean-up follow in
// main() after run() returns.
void requestStop(int)
{
    stopRequested = true;
}

// Reads a whole number from 0 up and leaves *value alone on failure. Base 0 lets the prefix choose
// the notation: "0x002" gives 2, "12" gives 12 and "010", with its leading zero, is octal and
// gives 8.
bool parseNumber(const QString& text, int64_t* value)
{
    bool ok = false;
    const qlonglong parsed = text.trimmed().toLongLong(&ok, 0);
    if (!ok || parsed < 0)
        return false;
    *value = parsed;
    return true;
}

// "AT_MS:INPUT=LEVEL", INPUT 1..10, LEVEL 0 or 1.
bool parseScriptStep(const QString& text, BoardSimulator::ScriptStep* step)
{
    const int colon = text.indexOf(':');
    const int equals = text.indexOf('=');
    int64_t at = 0, input = 0, level = 0;
    // "1500:3=1" has its colon at 4 and its equals sign at 6, so the parts are "1500", "3" and "1"
    // and the step becomes {1500, 2, true}: inputs count from 0 inside. A missing '=' gives -1,
    // which is below the colon's position and is refused. Negative levels are already refused by
    // parseNumber, so level > 1 is the only check left.
    if (colon < 0 || equals < colon || !parseNumber(text.left(colon), &at)
        || !parseNumber(text.mid(colon + 1, equals - colon - 1), &input)
        || !parseNumber(text.mid(equals + 1), &level) || input < 1 || input > 10 || level > 1)
        return false;
    *step = {at, static_cast<int>(input - 1), level == 1};
    return true;
}

// "AT_MS:DURATION_MS".
bool parseStall(const QString& text, BoardSimulator::Stall* stall)
{
    // "1000:250" becomes {1000, 250}; "1000" alone or "1:2:3" has the wrong number of parts.
    const QStringList parts = text.split(':');
    int64_t at = 0, duration = 0;
    if (parts.size() != 2 || !parseNumber(parts[0], &at) || !parseNumber(parts[1], &duration))
        return false;
    *stall = {at, duration};
    return true;
}

// Ten characters '0' or '1', outputs 1..10 from the left.
bool parsePolarity(const QString& text, uint32_t* polarity)
{
    if (text.size() != 10)
        return false;
    // The leftmost character lands in bit 0: "1100000000" gives 3 and ten ones give 1023. The
    // result is collected apart so that a bad character leaves *polarity as it was.
    uint32_t bits = 0;
    for (int k = 0; k < 10; ++k) {
        if (text[k] != '0' && text[k] != '1')
            return false;
        if (text[k] == '1')
            bits |= 1u << k;
    }
    *polarity = bits;
    return true;
}

// Returns the exit code, so main() can report and leave in one statement. It serves files and
// terminals that cannot be opened as well as wrong options.
int usageError(const QString& message)
{
    QTextStream(stderr) << "boardsim: " << message << "\n";
    return 2;
}

// The simulated cameras read this file: written whole and renamed, so they never
// see half a word.
bool writeMouldFile(const QString& path, bool partLeft)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(partLeft ? "part\n" : "clean\n");
    // commit() also fails after a failed write, so the write's own result needs no check.
    return file.commit();
}

} // namespace

// Turns the options into BoardSimulator::Options, opens the log and the terminal, then serves
// until one of the stop conditions holds. The options must be complete before the server is built,
// because its constructor takes them and starts the simulator. Exit code 2 means it never began
// serving, 0 that it ran to its end.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "IO board and moulding machine simulator on a pseudo-terminal linked as COM<n>.\n"
        "Writes one JSON line per input or relay change (and per injected fault) to --log,\n"
        "and a summary line when it ends (--cycles reached, --duration-ms over, or a signal).");
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {"dir", "Directory for the COM<n> link (default: current).", "dir", "."},
        {"port", "COM port number n (the monitor's parameter 181 + 1).", "n", "1"},
        {"log", "JSON lines event log file.", "file"},
        {"cycles", "Stop after this many moulding cycles (0: run on).", "n", "0"},
        {"duration-ms", "Stop after this long (0: run on).", "ms", "0"},
        {"inject-ms", "Mould closed: injection and cooling.", "ms", "2000"},
        {"first-inject-ms",
            "The first cycle's injection, e.g. while the monitor starts (default: --inject-ms).", "ms"},
        {"open-ms", "Mould opening stroke.", "ms", "500"},
        {"dwell-ms", "Mould open before the ejector may move.", "ms", "300"},
        {"eject-ms", "Ejector forward and back.", "ms", "600"},
        {"close-ms", "Mould closing stroke.", "ms", "500"},
        {"polarity", "Initial states of outputs 1..10 (parameters 108..117), 1 close, 0 break.", "bits",
            "1111111111"},
        {"initial-inputs",
            "Input word at start (bit 0 = input 1); the safety door (input 2) closed by default.", "word",
            "0x002"},
        {"no-machine", "No moulding machine: inputs change only by --input."},
        {"input", "Set input INPUT (1..10) to LEVEL at AT_MS; repeatable.", "AT_MS:INPUT=LEVEL"},
        {"noise-every", "Noise bytes before every Nth reply.", "n", "0"},
        {"bad-checksum-every", "A frame with a wrong checksum before every Nth reply.", "n", "0"},
        {"bad-end-every", "A frame with a wrong end byte before every Nth reply.", "n", "0"},
        {"drop-every", "Leave every Nth request unanswered.", "n", "0"},
        {"reset-at", "Board reset (relays drop) at AT_MS; repeatable.", "ms"},
        {"stall-at", "Board neither reads nor answers for DURATION_MS from AT_MS; repeatable.",
            "AT_MS:DURATION_MS"},
        {"seed", "Seed of the noise bytes.", "n", "1"},
        {"part-left-every", "Every Nth cycle the ejector leaves a part in the mould (0: never).", "n", "0"},
        {"part-removal-ms", "How long the alarm output is on before the operator takes a left part out.",
            "ms", "5000"},
        {"mould-file",
            "File that says what the mould holds after each change: \"clean\" or \"part\" (the simulated "
            "cameras show it).",
            "file"},
    };
    parser.addOptions(options);
    parser.process(app);

    BoardSimulator::Options sim;
    // Numbers whose target field has another type are parsed into 64-bit locals first and
    // converted further down; the machine's times are written straight into sim.machine.
    int64_t port = 0, cycles = 0, duration_ms = 0, initialInputs = 0, seed = 0;
    int64_t noise = 0, badChecksum = 0, badEnd = 0, drop = 0, partLeftEvery = 0;
    struct Number {
        const char* name;
        int64_t* value;
    };
    const Number numbers[] = {
        {"port", &port},
        {"cycles", &cycles},
        {"duration-ms", &duration_ms},
        {"inject-ms", &sim.machine.inject_ms},
        {"open-ms", &sim.machine.open_ms},
        {"dwell-ms", &sim.machine.dwell_ms},
        {"eject-ms", &sim.machine.eject_ms},
        {"close-ms", &sim.machine.close_ms},
        {"initial-inputs", &initialInputs},
        {"noise-every", &noise},
        {"bad-checksum-every", &badChecksum},
        {"bad-end-every", &badEnd},
        {"drop-every", &drop},
        {"seed", &seed},
        {"part-left-every", &partLeftEvery},
        {"part-removal-ms", &sim.machine.partRemoval_ms},
    };
    for (const Number& number : numbers) {
        if (!parseNumber(parser.value(number.name), number.value))
            return usageError(QStringLiteral("--%1 wants a number >= 0").arg(number.name));
    }
    if (port < 1 || port > 256)
        return usageError("--port wants 1..256");
    if (!parsePolarity(parser.value("polarity"), &sim.machine.polarity))
        return usageError("--polarity wants ten characters 0 or 1");
    // values() returns one entry per occurrence and an empty list for an absent option without a
    // default, so a repeatable option needs no isSet() test.
    for (const QString& text : parser.values("input")) {
        BoardSimulator::ScriptStep step;
        if (!parseScriptStep(text, &step))
            return usageError(QStringLiteral("--input %1: want AT_MS:INPUT=LEVEL").arg(text));
        sim.script.push_back(step);
    }
    for (const QString& text : parser.values("reset-at")) {
        int64_t at = 0;
        if (!parseNumber(text, &at))
            return usageError(QStringLiteral("--reset-at %1: want a time in ms").arg(text));
        sim.resetsAt_ms.push_back(at);
    }
    for (const QString& text : parser.values("stall-at")) {
        BoardSimulator::Stall stall;
        if (!parseStall(text, &stall))
            return usageError(QStringLiteral("--stall-at %1: want AT_MS:DURATION_MS").arg(text));
        sim.stalls.push_back(stall);
    }
    sim.machine.cycles = static_cast<int>(cycles);
    // Has no default and so is left out of the table above, where an empty text would count as a
    // wrong number. Unset, firstInject_ms keeps its initial value.
    if (parser.isSet("first-inject-ms")
        && !parseNumber(parser.value("first-inject-ms"), &sim.machine.firstInject_ms))
        return usageError("--first-inject-ms wants a number >= 0");
    sim.machine.partLeftEvery = static_cast<int>(partLeftEvery);
    sim.machineEnabled = !parser.isSet("no-machine");
    sim.initialInputs = static_cast<uint32_t>(initialInputs);
    sim.faults = {static_cast<int>(noise), static_cast<int>(badChecksum), static_cast<int>(badEnd),
        static_cast<int>(drop), static_cast<uint32_t>(seed)};

    QFile log;
    if (parser.isSet("log")) {
        log.setFileName(parser.value("log"));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return usageError(QStringLiteral("cannot write %1: %2").arg(log.fileName(), log.errorString()));
    }
    const QString mouldFile = parser.value("mould-file");
    // Written before the server exists, so the cameras find a clean mould from the start. Failure
    // here ends the program, while a later one is only reported and the simulation goes on.
    if (!mouldFile.isEmpty() && !writeMouldFile(mouldFile, false))
        return usageError(QStringLiteral("cannot write %1").arg(mouldFile));
    // Flushed line by line, so a killed simulator leaves a readable log.
    auto writeLine = [&log, &mouldFile](const QJsonObject& event) {
        // Mould events also go to the console and the mould file; events of every type go to the
        // log, if there is one.
        if (event.value("type").toString() == QLatin1String("mould")) {
            const bool left = event.value("part_left").toBool();
            QTextStream(stdout) << (left
                    ? "boardsim: a part was left in the mould; the monitor should stop the "
                      "machine now. Clear the alarm on the screen (see the README)."
                    : "boardsim: the operator took the part out of the mould.")
                                << Qt::endl;
            if (!mouldFile.isEmpty() && !writeMouldFile(mouldFile, left))
                QTextStream(stderr) << "boardsim: cannot write " << mouldFile << Qt::endl;
        }
        if (!log.isOpen())
            return;
        log.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
        log.flush();
    };

    PtyBoardServer server(sim, writeLine);
    QString error;
    if (!server.open(parser.value("dir"), static_cast<int>(port), &error))
        return usageError(error);
    QTextStream(stdout) << "boardsim: " << server.linkPath() << " -> " << server.terminalPath() << Qt::endl;

    // Without handlers a signal would end the process at once, leaving the COM link behind and no
    // summary.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::thread timer;
    // Sleeps in 5 ms steps rather than once for the whole time, so that a signal or a finished
    // machine doesn't have to wait for it.
    if (duration_ms > 0) {
        timer = std::thread([duration_ms] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
            while (!stopRequested.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stopRequested = true;
        });
    }
    server.run(stopRequested);
    // run() also returns when the machine has finished its cycles, with the flag still false.
    // Without this line a --duration-ms of 60000 would keep join() waiting for the rest of that
    // minute.
    stopRequested = true;
    if (timer.joinable())
        timer.join();

    // Taken through with(), which supplies the server's own time, and written through writeLine so
    // that it closes the log.
    const QJsonObject summary = server.with([](BoardSimulator& s, int64_t now) { return s.summary(now); });
    writeLine(summary);
    QTextStream(stdout) << QJsonDocument(summary).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}
