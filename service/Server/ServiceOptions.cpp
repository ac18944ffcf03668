/*
 * Holds the usage text and a hand-written parser that fills ServiceOptions from argv, starting
 * from the struct's defaults. Arguments are read left to right. --help, -h and --app-store-review
 * take no value, and every other option consumes the next argument. The first bad argument stops
 * parsing and sets a message. A repeated option overrides the earlier one, because each assignment
 * simply replaces the field.
 */
#include "ServiceOptions.h"

#include <QStringList>

QString ServiceOptions::helpText() {
    // The options listed here are kept in step by hand with parse below, and the fault kinds with
    // the fault parser.
    return QStringLiteral(
        "usage: vesk-service [options]\n"
        "\n"
        "The local stand-in for the vesk online service: pages, API with the request\n"
        "cipher, FLAC catalogue with range requests, accounts and log collector.\n"
        "\n"
        "  --host ADDR            address to listen on (default 127.0.0.1)\n"
        "  --port N               port to listen on; 0 picks a free one (default 8470)\n"
        "  --ready-file FILE      write the listening port to FILE once serving\n"
        "  --data DIR             state and catalogue folder (default ./vesk-service-data)\n"
        "  --settings FILE        protocol keys file shared with the client\n"
        "                         (default: $VESK_PROTOCOL_KEYS or protocol.conf beside the "
        "program)\n"
        "  --catalogue small|demo seconds-long test tracks or 2-4 minute demo tracks (default "
        "demo)\n"
        "  --import DIR           add the FLAC files under DIR as extra albums\n"
        "  --app-store-review     answer the start-up configuration with store-review mode on\n"
        "  --throttle BYTES       pace every FLAC transfer to BYTES per second\n"
        "  --latency-ms N         wait N milliseconds before every answer\n"
        "  --drop-after BYTES     cut the first transfer of each FLAC file after BYTES bytes\n"
        "  --help                 show this text\n"
        "\n"
        "Faults per request: POST /__control/faults with a JSON rule, or a query flag\n"
        "__fault=kind:value[,kind:value]. Kinds: throttle (bytes/s), latency (ms),\n"
        "drop (bytes), status (code), malformed (base64|cipher|json), stall (1),\n"
        "stall-after (bytes), ignore-range (1), range-from-start (1), length (bytes),\n"
        "no-length (1), url (the address answer's URL, any JSON value), cut-at (byte of\n"
        "the file), corrupt (OFFSET+LENGTH of the file), random-body (1), empty (1).\n");
}

std::optional<ServiceOptions> ServiceOptions::parse(int argc, char** argv, QString* error,
                                                    bool* wantsHelp) {
    ServiceOptions options;
    *wantsHelp = false;
    // Index 0 is the program name.
    for (int i = 1; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (name == u"--help" || name == u"-h") {
            *wantsHelp = true;
            // Returns at once, so arguments after the help flag are never checked. *error is left
            // untouched.
            return options;
        }
        if (name == u"--app-store-review") {
            options.appStoreReview = true;
            continue;
        }
        // Checked before the name is recognised. A stray word such as "foo" as the last argument
        // therefore reports "foo needs a value" rather than "unknown option foo".
        if (i + 1 >= argc) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, so "--host --port" sets
        // the host to "--port".
        const QString value = QString::fromLocal8Bit(argv[++i]);
        // Stays true for text options, so only the numeric branches can fail the check below.
        bool numberOk = true;
        if (name == u"--host") {
            options.host = value;
        } else if (name == u"--port") {
            options.port = value.toInt(&numberOk);
            // toInt fails on text that is not a number, and the range test then also rejects "-1"
            // and "70000". 0 passes and means a free port is picked.
            numberOk = numberOk && options.port >= 0 && options.port <= 65535;
        } else if (name == u"--ready-file") {
            options.readyFile = value;
        } else if (name == u"--data") {
            options.dataDirectory = value;
        } else if (name == u"--settings") {
            options.settingsFile = value;
        } else if (name == u"--import") {
            options.importFolder = value;
        } else if (name == u"--catalogue") {
            // An unknown plan name returns its own message instead of the generic number message.
            const auto plan = planFromName(value);
            if (!plan) {
                *error = QStringLiteral("--catalogue takes small or demo");
                return std::nullopt;
            }
            options.plan = *plan;
        } else if (name == u"--throttle") {
            options.throttleBytesPerSecond = value.toLongLong(&numberOk);
            // 0 passes the check, so "--throttle 0" is accepted.
            numberOk = numberOk && options.throttleBytesPerSecond >= 0;
        } else if (name == u"--latency-ms") {
            options.latencyMs = value.toInt(&numberOk);
            numberOk = numberOk && options.latencyMs >= 0;
        } else if (name == u"--drop-after") {
            options.dropAfterBytes = value.toLongLong(&numberOk);
            numberOk = numberOk && options.dropAfterBytes >= 0;
        } else {
            *error = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        }
        // For example, "--latency-ms abc" gives "--latency-ms takes a non-negative number, not
        // abc". An out-of-range port gets the same message.
        if (!numberOk) {
            *error = QStringLiteral("%1 takes a non-negative number, not %2").arg(name, value);
            return std::nullopt;
        }
    }
    return options;
}
