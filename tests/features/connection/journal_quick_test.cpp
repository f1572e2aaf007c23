// Qt Quick Test runner for the journal and report screens: the pages run against a container over
// a temporary folder and a virtual clock; the report service is a loopback HTTP server. The rig
// singleton gives the QML cases what only C++ can do: journal lines, a feed at 50 lines a
// second, the clipboard, the toasts and the service's answers.

#include "app/app_paths.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/report_flow.h"
#include "core/async/virtual_clock.h"
#include "core/common/error.h"
#include "core/diagnostics/report_uploader.h"
#include "core/radio/journal.h"
#include "features/connection/journal_page_model.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/form_parts.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include <QCoroTimer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

namespace korvane {

class JournalRig : public QObject {
    Q_OBJECT
public:
    JournalRig()
    {
        m_feed.setInterval(20);
        connect(&m_feed, &QTimer::timeout, this,
            [this] { add(u"radio"_s, u"поток %1"_s.arg(m_fed++)); });
    }

    Q_INVOKABLE int requestCount() const { return server.requestCount(); }

    Q_INVOKABLE void add(const QString& kind, const QString& text)
    {
        const JournalKind journalKind = kind == u"app"_s ? JournalKind::app
            : kind == u"node"_s                          ? JournalKind::node
            : kind == u"error"_s                         ? JournalKind::error
                                                         : JournalKind::radio;
        journal()->add(journalKind, text);
    }
    // `count` lines "строка <n>" of kind radio.
    Q_INVOKABLE void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            journal()->add(JournalKind::radio, u"строка %1"_s.arg(i));
    }
    Q_INVOKABLE void clearJournal() { journal()->clear(); }
    Q_INVOKABLE int journalCount() { return int(journal()->lines().size()); }
    // What the copy action must put on the clipboard now.
    Q_INVOKABLE QString expectedCopy() { return JournalPageModel::copyText(journal()->lines()); }
    // New lines at 50 a second until stopFeed().
    Q_INVOKABLE void startFeed() { m_feed.start(); }
    Q_INVOKABLE void stopFeed() { m_feed.stop(); }

    Q_INVOKABLE QString clipboard() { return Clipboard::text(); }
    Q_INVOKABLE void setClipboard(const QString& text) { Clipboard::setText(text); }
    Q_INVOKABLE QString newestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.count() == 0 ? QString()
                                   : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    // The journal the next report collects, or a failing collection; without a service the next
    // visit has no uploader.
    Q_INVOKABLE void setReportLog(const QString& log) { m_log = log; }
    Q_INVOKABLE void setCollectionFails(bool fails) { m_collectionFails = fails; }
    Q_INVOKABLE void setService(bool on)
    {
        m_service = on;
        container->invalidate(reportUploaderProvider);
    }
    // The next answer of the report service: `status` with `body`, slowly when `slow`.
    Q_INVOKABLE void answer(int status, const QString& body, bool slow = false)
    {
        test::HttpResponse response = test::HttpResponse::withStatus(
            status, body.toUtf8(), { { "Content-Type", "application/json" } });
        if (slow) {
            response.trickleBytes = 2;
            response.trickleInterval = std::chrono::milliseconds(100);
        }
        server.enqueue(u"/r/v1/reports"_s, response);
    }
    // The next request gets no answer at all.
    Q_INVOKABLE void holdNext()
    {
        test::HttpResponse silent;
        silent.hold = true;
        server.enqueue(u"/r/v1/reports"_s, silent);
    }
    // A text part of the last request's form; "<none>" without it.
    Q_INVOKABLE QString sentPart(const QString& name)
    {
        if (server.requests().isEmpty())
            return u"<none>"_s;
        const test::HttpRequestRecord& request = server.requests().last();
        const auto part = test::formPart(
            test::formParts(request.header("Content-Type"), request.body), name.toUtf8());
        return part ? QString::fromUtf8(*part) : u"<none>"_s;
    }
    // Moves the container's virtual clock on (the upload's time limit).
    Q_INVOKABLE void advanceSeconds(int seconds) { clock.advance(std::chrono::seconds(seconds)); }

    void prepare()
    {
        container = std::make_unique<ProviderContainer>();
        container->overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container->overrideValue(platformServicesProvider, platform.services.get());
        container->overrideValue(timeSourceProvider, static_cast<Clock*>(&clock));
        test::keepReleaseLookupLocal(*container, clock);
        auto uploader
            = std::make_shared<ReportUploader>(server.url(u"/r/"_s), u"quick-test-key"_s, clock);
        container->overrideWith(reportUploaderProvider,
            [this, uploader](ProviderRef<std::shared_ptr<ReportUploader>>&) {
                return m_service ? uploader : std::shared_ptr<ReportUploader>();
            });
        container->overrideWith(
            reportFlowProvider, [this](ProviderRef<std::shared_ptr<ReportFlow>>& ref) {
                const QPointer<JournalRig> rig = this;
                auto flow = std::make_shared<ReportFlow>(
                    [rig]() -> QCoro::Task<DiagnosticReport> { return collect(rig); },
                    ref.read(reportUploaderProvider));
                ref.notifyOn(flow.get(), &ReportFlow::changed);
                auto collecting = flow->collect();
                return flow;
            });
    }

    QTemporaryDir dir;
    VirtualClock clock;
    test::FakePlatform platform;
    test::HttpTestServer server;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<Journal> journal() { return container->read(journalProvider); }

    static QCoro::Task<DiagnosticReport> collect(QPointer<JournalRig> rig)
    {
        // A turn of the event loop, as a real collection takes: the page sees it collecting.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!rig || rig->m_collectionFails)
            throw Error(u"база занята"_s);
        co_return DiagnosticReport(
            { { u"app"_s, { { u"name"_s, u"Korvane Mesh"_s }, { u"version"_s, u"1.0"_s } } } },
            rig->m_log);
    }

    QTimer m_feed;
    int m_fed = 0;
    QString m_log = u"первая\nвторая\nтретья\n"_s;
    bool m_collectionFails = false;
    bool m_service = true;
};

class JournalTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new JournalRig();
        m_rig->prepare();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        m_rig->container->dispose();
        delete m_rig;
    }

private:
    JournalRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(journal, korvane::JournalTestSetup)

#include "journal_quick_test.moc"
