#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace korvane {

// One open serial port as the serial transport sees it: open, a stream of received chunks,
// blocking writes and close. The stream is the three signals below, delivered on the UI thread
// in the order the port produced them; a failure is followed by `finished`, after which nothing
// more arrives. Failures of open and write raise TransportError.
class KORVANE_APP_EXPORT SerialLink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SerialLink() override;

    // Opens and configures the port at `path` and starts receiving.
    virtual void open(const QString& path, int baudRate) = 0;
    // Writes all of `bytes`, blocking the calling thread while the port accepts them.
    virtual void write(QByteArrayView bytes) = 0;
    // Stops receiving and releases the port; nothing is emitted once it has been called.
    virtual QCoro::Task<void> close() = 0;

Q_SIGNALS:
    void received(const QByteArray& chunk);
    // Reading failed with this text (the library's message, or a stand-in when it gave none).
    void failed(const QString& message);
    // Reading has ended.
    void finished();
};

} // namespace korvane
