#include "CliOptions.h"

#include <QStringList>

QString CliOptions::usage() {
    return QStringLiteral(
        "usage: vesk-cli play FILE|- [options]\n"
        "\n"
        "Plays a play list as the service's pages hand it over: a \"play?position=N\"\n"
        "line, then one track info string per line. FILE - reads it from standard input.\n"
        "\n"
        "  --service URL   the service's base address (every host of the install description)\n"
        "  --sink SINK     pulse[:SINK], alsa:DEVICE, capture[:FILE], capture-unpaced[:FILE]\n"
        "  --data DIR      data root (cache, database, play cache)\n"
        "  --mode N        0 single repeat, 1 list repeat, 2 random, 3 sequential\n"
        "  --volume V      0 to 1 (default 1: the samples pass untouched)\n"
        "  --quiet         no status line\n"
        "\n"
        "While playing, type a command and Return: p pause/continue, n next, b previous,\n"
        "s SECONDS seek, m MODE play mode, v VOLUME (0-1), q quit.\n");
}

std::optional<CliOptions> CliOptions::parse(const QStringList& arguments, QString* error) {
    CliOptions options;
    if (arguments.size() < 3 || arguments[1] != u"play") {
        *error = QStringLiteral("expected: vesk-cli play FILE|-");
        return std::nullopt;
    }
    options.playlistFile = arguments[2];
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == u"--quiet") {
            options.quiet = true;
            continue;
        }
        static const QStringList kWithValue = {
            QStringLiteral("--service"), QStringLiteral("--sink"), QStringLiteral("--data"),
            QStringLiteral("--mode"), QStringLiteral("--volume")};
        if (!kWithValue.contains(name)) {
            *error = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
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
            options.volume = value.toFloat(&ok);
            if (!ok || options.volume < 0 || options.volume > 1) {
                *error = QStringLiteral("--volume takes a number from 0 to 1");
                return std::nullopt;
            }
        }
    }
    return options;
}
