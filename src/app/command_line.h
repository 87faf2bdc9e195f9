#pragma once

#include <QString>
#include <QStringList>

namespace kelvra {

// What the program's command line asks for: `--help`, `--version`, `--hidden`.
struct CommandLine
{
    enum class Action {
        run,         // start the application
        showHelp,    // print text to standard output and exit 0
        showVersion, // the same
        fail,        // print text to standard error and exit 1
    };

    Action action = Action::run;
    // Start with no window, only the tray icon.
    bool hidden = false;
    QString text;

    // Reads arguments, the program's name first, before the application object exists: Qt's
    // own options (`-platform offscreen`, `-style Fusion`, ...) pass, to be taken by Qt, and
    // anything else unknown is an error, so that a mistake is answered without a display.
    static CommandLine parse(const QStringList& arguments);

    // The exit status for an action that ends the program at once.
    int exitCode() const { return action == Action::fail ? 1 : 0; }
};

} // namespace kelvra
