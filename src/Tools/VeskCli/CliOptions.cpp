/*
 * Turns vesk-cli's arguments into a CliOptions. parseCommand reads the words after the program
 * name (arguments[0] is never looked at) and returns the index where options start. parse then
 * walks the remaining arguments, taking flags alone and value options together with the argument
 * after them. Any error ends parsing with nullopt and a message in *error. When an option is
 * repeated, the later value overwrites the earlier one.
 */
#include "CliOptions.h"

#include <QStringList>

#include <algorithm>

// Only text: --fix is listed for every command here, but parse accepts it only after "cache
// verify" and reports it as unknown elsewhere.
QString CliOptions::usage() {
    return QStringLiteral(
        "usage: vesk-cli play FILE|- [options]\n"
        "       vesk-cli cache add FILE|- | list | pause ID | resume ID|all | remove ID [options]\n"
        "       vesk-cli cache verify [--fix] [options]\n"
        "       vesk-cli login USER | logout | whoami [options]\n"
        "       vesk-cli --help\n"
        "\n"
        "play: plays a play list as the service's pages hand it over: a \"play?position=N\"\n"
        "line, then one track info string per line. FILE - reads it from standard input.\n"
        "cache: the track cache. \"add\" queues a play list's tracks and caches them,\n"
        "\"resume\" continues unfinished ones (all: every one); both show progress and\n"
        "end when nothing is left to cache. \"list\" shows the tasks and the cached\n"
        "tracks by ID (the track id); \"remove\" deletes a task or a cached track.\n"
        "While caching, type \"pause ID\", \"resume ID\" or \"remove ID\" and Return.\n"
        "\"verify\" decodes every cached track and play-cache copy to prove it whole\n"
        "(the MD5 of its decoded signal, or every frame's CRC); exit status 1 while a\n"
        "damaged or unreadable one is left, and --fix removes those.\n"
        "login: signs in (the password is asked for on the terminal, or read as one\n"
        "line from standard input; never give it on the command line); later runs sign\n"
        "in again by themselves. logout: signs out. whoami: who is signed in.\n"
        "\n"
        "  --service URL   the service's base address (every host of the install description)\n"
        "  --sink SINK     pulse[:SINK], alsa:DEVICE, capture[:FILE], capture-unpaced[:FILE],\n"
        "                  device-capture[:FILE] (paced, records the silences a device plays)\n"
        "  --data DIR      data root (cache, database, play cache)\n"
        "  --mode N        0 single repeat, 1 list repeat, 2 random, 3 sequential\n"
        "  --volume V      0 to 1 (default 1: the samples pass untouched)\n"
        "  --outage-grace SECONDS  how long a broken download is retried beyond the\n"
        "                  audio already on disk before the track fails (default 60)\n"
        "  --quiet         no status line\n"
        "  --yes           remove without asking\n"
        "  --fix           cache verify: remove what is not proven whole\n"
        "\n"
        "While playing, type a command and Return: p pause/continue, n next, b previous,\n"
        "s SECONDS seek, m MODE play mode, v VOLUME (0-1), q quit.\n");
}

namespace {

using Command = CliOptions::Command;

// The words before the options: the command and its operand; how many there were.
qsizetype parseCommand(const QStringList& arguments, CliOptions& options, QString* error) {
    // value() gives an empty string past the end, so a missing word shows up as empty rather than
    // out of range.
    const QString verb = arguments.value(1);
    if (verb == u"login") {
        options.command = Command::Login;
        options.account = arguments.value(2);
        // A leading dash means an option took the user's place, as in "login --yes".
        if (options.account.isEmpty() || options.account.startsWith(u'-'))
            *error = QStringLiteral("expected: vesk-cli login USER");
        // Returns the full word count even when error is set; parse checks the error first.
        return 3;
    }
    if (verb == u"logout" || verb == u"whoami") {
        options.command = verb == u"logout" ? Command::Logout : Command::WhoAmI;
        return 2;
    }
    if (verb == u"play") {
        options.playlistFile = arguments.value(2);
        if (options.playlistFile.isEmpty())
            *error = QStringLiteral("expected: vesk-cli play FILE|-");
        return 3;
    }
    if (verb != u"cache") {
        *error = QStringLiteral("expected: vesk-cli play, cache, login, logout or whoami");
        // 0 only comes with an error: no command was recognised.
        return 0;
    }
    static const QList<std::pair<QString, Command>> kActions = {
        {QStringLiteral("add"), Command::CacheAdd},
        {QStringLiteral("list"), Command::CacheList},
        {QStringLiteral("pause"), Command::CachePause},
        {QStringLiteral("resume"), Command::CacheResume},
        {QStringLiteral("remove"), Command::CacheRemove},
        {QStringLiteral("verify"), Command::CacheVerify}};
    const QString action = arguments.value(2);
    const auto found = std::find_if(kActions.begin(), kActions.end(),
                                    [&](const auto& entry) { return entry.first == action; });
    if (found == kActions.end()) {
        *error = QStringLiteral("expected: vesk-cli cache add|list|pause|resume|remove|verify");
        return 0;
    }
    options.command = found->second;
    // list and verify take no operand, so options start at index 3.
    if (options.command == Command::CacheList || options.command == Command::CacheVerify) return 3;
    const QString operand = arguments.value(3);
    bool isId = false;
    // Only the success flag is used: "42" counts as an id, while "abc" or an empty operand does
    // not.
    operand.toLongLong(&isId);
    if (options.command == Command::CacheAdd) {
        options.playlistFile = operand;
        if (operand.isEmpty()) *error = QStringLiteral("expected: vesk-cli cache add FILE|-");
    } else if (isId || (options.command == Command::CacheResume && operand == u"all")) {
        options.cacheTarget = operand;
    } else {
        *error =
            QStringLiteral("cache %1 takes a track id%2")
                .arg(action, options.command == Command::CacheResume ? QStringLiteral(" or all")
                                                                     : QString());
    }
    // Example: "vesk-cli cache pause 42 --quiet" returns 4, and options are read from "--quiet"
    // onward.
    return 4;
}

}  // namespace

// error must point to an empty string: any text in it after parseCommand, even text set before the
// call, is taken as failure.
std::optional<CliOptions> CliOptions::parse(const QStringList& arguments, QString* error) {
    CliOptions options;
    const qsizetype first = parseCommand(arguments, options, error);
    if (!error->isEmpty() || first == 0) return std::nullopt;
    for (qsizetype i = first; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == u"--yes") {
            options.assumeYes = true;
            continue;
        }
        if (name == u"--quiet") {
            options.quiet = true;
            continue;
        }
        // Outside cache verify, --fix falls through to the value check and is reported as an
        // unknown option.
        if (name == u"--fix" && options.command == Command::CacheVerify) {
            options.fix = true;
            continue;
        }
        static const QStringList kWithValue = {
            QStringLiteral("--service"), QStringLiteral("--sink"),
            QStringLiteral("--data"),    QStringLiteral("--mode"),
            QStringLiteral("--volume"),  QStringLiteral("--outage-grace")};
        if (!kWithValue.contains(name)) {
            *error = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, so "--data --quiet"
        // makes "--quiet" the data directory.
        const QString value = arguments[++i];
        if (name == u"--service") {
            options.service = value.endsWith(u'/') ? value : value + u'/';
        } else if (name == u"--sink") {
            options.sink = value;
        } else if (name == u"--data") {
            options.dataDirectory = value;
        } else if (name == u"--mode") {
            bool ok = false;
            const int mode = value.toInt(&ok);
            if (!ok || mode < 0 || mode > 3) {
                *error = QStringLiteral("--mode takes 0, 1, 2 or 3");
                return std::nullopt;
            }
            options.mode = mode;
        } else if (name == u"--volume") {
            bool ok = false;
            // The value is written before the check, but a failed conversion or a value outside 0
            // to 1 stops parsing, so the options are never returned.
            options.volume = value.toFloat(&ok);
            if (!ok || options.volume < 0 || options.volume > 1) {
                *error = QStringLiteral("--volume takes a number from 0 to 1");
                return std::nullopt;
            }
        } else if (name == u"--outage-grace") {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // Some grace is needed: with none, a track fails before its first answer.
            if (!ok || seconds <= 0 || seconds > 86'400) {
                *error = QStringLiteral("--outage-grace takes seconds above 0, up to 86400");
                return std::nullopt;
            }
            // Seconds become milliseconds, truncated: 1.5 gives 1500, and the 86400 ceiling gives
            // 86,400,000, which fits in an int.
            options.outageGraceMs = int(seconds * 1000);
        }
    }
    return options;
}
