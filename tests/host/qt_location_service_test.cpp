#include "host/qt_location_service.h"

#include "core/platform/platform_error.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // One NMEA sentence with its checksum.
    QByteArray sentence(const QByteArray& body)
    {
        char sum = 0;
        for (const char c : body)
            sum ^= c;
        return '$' + body + '*'
            + QByteArray::number(uchar(sum), 16).rightJustified(2, '0').toUpper() + "\r\n";
    }

    // A position source that answers every request with one error, as a refusing or closed
    // platform source would.
    class ErrorSource final : public QGeoPositionInfoSource {
    public:
        ErrorSource(Error answer, QObject* parent)
            : QGeoPositionInfoSource(parent)
            , m_answer(answer)
        {
        }

        void setUpdateInterval(int) override { }
        QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
        PositioningMethods supportedPositioningMethods() const override
        {
            return AllPositioningMethods;
        }
        int minimumUpdateInterval() const override { return 0; }
        Error error() const override { return m_answer; }
        void startUpdates() override { }
        void stopUpdates() override { }
        void requestUpdate(int) override
        {
            QTimer::singleShot(0, this, [this] { Q_EMIT errorOccurred(m_answer); });
        }

    private:
        Error m_answer;
    };

    struct Read {
        std::optional<LocationReading> reading;
        QString error;
    };

    Read readPosition(LocationService& service)
    {
        Read result;
        auto task
            = [&]() -> QCoro::Task<void> { result.reading = co_await service.currentPosition(); };
        const test::TaskOutcome outcome = test::runTask(task(), 10s);
        result.error = test::errorText(outcome);
        return result;
    }

    // A real Qt Positioning source (NMEA, as a GPS receiver speaks it) delivers the fix with its
    // altitude.
    TEST(QtLocationServiceTest, ReadsTheCurrentPositionFromAPositionSource)
    {
        QByteArray nmea = sentence("GPRMC,123519,A,5956.400,N,03018.600,E,000.0,000.0,010124,,,A")
            + sentence("GPGGA,123519,5956.400,N,03018.600,E,1,08,0.9,45.0,M,0.0,M,,");
        QtLocationService service([&](QObject* parent) {
            auto* source
                = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
            auto* device = new QBuffer(source);
            device->setData(nmea);
            device->open(QIODevice::ReadOnly);
            source->setDevice(device);
            return source;
        });
        EXPECT_TRUE(service.isAvailable());
        EXPECT_TRUE(service.isServiceEnabled());
        const Read read = readPosition(service);
        ASSERT_EQ(read.error, u"<no error>"_s);
        ASSERT_TRUE(read.reading);
        EXPECT_NEAR(read.reading->latitude, 59.94, 1e-6);
        EXPECT_NEAR(read.reading->longitude, 30.31, 1e-6);
        ASSERT_TRUE(read.reading->altitude);
        EXPECT_NEAR(*read.reading->altitude, 45.0, 1e-6);
        EXPECT_TRUE(read.reading->time.isValid());
    }

    // No source at all is a state, not a crash; a source that refuses or closes gives the Russian
    // texts of switched-off location or refused access.
    TEST(QtLocationServiceTest, MapsMissingAndFailingSourcesToTheirTexts)
    {
        const QString off = LocationService::serviceOffText.toString();
        const QString denied = LocationService::noAccessText.toString();

        QtLocationService none([](QObject*) { return nullptr; });
        EXPECT_FALSE(none.isAvailable());
        EXPECT_EQ(none.unavailableText(), off);
        EXPECT_FALSE(none.isServiceEnabled());
        EXPECT_EQ(readPosition(none).error, off);

        struct Case {
            QGeoPositionInfoSource::Error error;
            QString text;
            bool availableAfter;
            LocationPermission permissionAfter;
        };
        const Case cases[] = {
            { QGeoPositionInfoSource::AccessError, denied, true, LocationPermission::Denied },
            { QGeoPositionInfoSource::ClosedError, off, false, LocationPermission::Granted },
            { QGeoPositionInfoSource::UnknownSourceError, off, false, LocationPermission::Granted },
            { QGeoPositionInfoSource::UpdateTimeoutError,
                u"местоположение не определено: источник не ответил вовремя"_s, true,
                LocationPermission::Granted },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.error));
            QtLocationService service(
                [&](QObject* parent) { return new ErrorSource(c.error, parent); });
            EXPECT_EQ(readPosition(service).error, c.text);
            EXPECT_EQ(service.isAvailable(), c.availableAfter);
            EXPECT_EQ(service.permission(), c.permissionAfter);
            // Once refused or off, later requests fail at once with the same text.
            EXPECT_EQ(readPosition(service).error, c.text);
        }
    }

    // The machine's own default source: GeoClue, which counts only while its daemon is on the
    // system bus (no test machine runs one). Without it the service is off at once, as a state,
    // and a reading fails at once instead of waiting out GeoClue's time limit: the reading has
    // failed before the event loop has run, so it cannot have waited for anything.
    TEST(QtLocationServiceTest, DefaultSourceWithoutItsDaemonIsOff)
    {
        QtLocationService service;
        if (service.isAvailable())
            GTEST_SKIP() << "a location daemon runs on this machine";
        EXPECT_EQ(service.unavailableText(), LocationService::serviceOffText.toString());
        EXPECT_FALSE(service.isServiceEnabled());
        LocationReading reading;
        const auto outcome
            = test::startTask(test::storeResult(service.currentPosition(), &reading));
        EXPECT_EQ(test::errorText(*outcome), LocationService::serviceOffText.toString());
    }

} // namespace
} // namespace korvane
