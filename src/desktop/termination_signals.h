#pragma once

#include <QObject>

#include <vector>

namespace kelvra {

// The signals that ask a process to end: SIGTERM (logout, `systemctl --user stop`, `kill`),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal went away). While an object of this
// class lives, they no longer end the process at once; each one arrives as received() on the
// main thread's GLib main context, which Qt's event loop runs, so that the application can
// quit in order. Create it on the main thread once the application object exists.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    void received(int signalNumber);

private:
    // The GLib sources that watch the signals, removed with the object.
    std::vector<unsigned int> m_sources;
};

} // namespace kelvra
