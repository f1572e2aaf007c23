#pragma once

#include <QGuiApplication>

namespace korvane {

// The application object of the host. An exception that escapes a slot or an event handler is
// caught where the event is delivered and handed to the library's error hook (the journal), so
// one failing handler does not end the run; without a hook it is logged.
class HostGuiApplication final : public QGuiApplication {
    Q_OBJECT

public:
    HostGuiApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace korvane
