/*
 * Watches standard input with a notifier owned by the returned pointer. Each time input is
 * readable, up to 255 bytes are read, split into lines, trimmed and handed to the callback.
 */
#include "StdinCommands.h"

#include <unistd.h>

std::unique_ptr<QSocketNotifier> readStdinCommands(QObject* context,
                                                   std::function<void(const QString&)> handle) {
    auto input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QSocketNotifier* notifier = input.get();
    QObject::connect(
        notifier, &QSocketNotifier::activated, context, [notifier, handle = std::move(handle)] {
            char line[256];
            const ssize_t read = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (read <= 0) {
                // Disabling stops further activations, which would otherwise keep firing on a
                // descriptor at end of input.
                notifier->setEnabled(false);  // end of input: go on without commands
                return;
            }
            line[read] = '\0';
            for (const QString& command : QString::fromUtf8(line).split(u'\n', Qt::SkipEmptyParts))
                handle(command.trimmed());
        });
    return input;
}
