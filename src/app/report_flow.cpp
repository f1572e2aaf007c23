#include "app/report_flow.h"

#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/common/local_time.h"
#include "core/diagnostics/device_model.h"
#include "core/diagnostics/journal_file.h"
#include "core/diagnostics/report_uploader.h"
#include "core/platform/package_info.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "mirror/mirror_config.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace korvane {

ReportFlow::ReportFlow(
    Collector collector, std::shared_ptr<ReportUploader> uploader, QObject* parent)
    : QObject(parent)
    , m_collector(std::move(collector))
    , m_uploader(std::move(uploader))
{
}

ReportFlow::~ReportFlow() = default;

bool ReportFlow::canSend() const
{
    return m_uploader && m_report
        && (m_stage == ReportStage::ready || m_stage == ReportStage::failed);
}

void ReportFlow::setStage(ReportStage stage)
{
    m_stage = stage;
    Q_EMIT changed();
}

QCoro::Task<void> ReportFlow::collect()
{
    const QPointer<ReportFlow> self = this;
    m_error.reset();
    setStage(ReportStage::collecting);
    std::optional<DiagnosticReport> report;
    QString failure;
    try {
        auto collecting = m_collector();
        report = co_await std::move(collecting);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (!report) {
        m_error = u"не удалось собрать отчёт: "_s + failure;
        setStage(ReportStage::failed);
        co_return;
    }
    m_report = std::move(report);
    setStage(ReportStage::ready);
}

QCoro::Task<void> ReportFlow::send(QString comment, QString contact)
{
    if (!m_report || !m_uploader)
        co_return;
    const QPointer<ReportFlow> self = this;
    // The uploader stays alive for the request even when the flow goes meanwhile.
    const std::shared_ptr<ReportUploader> uploader = m_uploader;
    m_error.reset();
    setStage(ReportStage::sending);
    std::optional<QString> id;
    QString failure;
    try {
        auto sending = uploader->send(
            comment.trimmed(), contact.trimmed(), m_report->sections(), m_report->log());
        id = co_await std::move(sending);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (!id) {
        m_error = failure;
        setStage(ReportStage::failed);
        co_return;
    }
    m_sentId = std::move(id);
    setStage(ReportStage::sent);
}

// --- collecting

namespace {

    // What the node database tells, read in one go on its thread.
    struct DatabaseFacts {
        std::optional<MyNodeRecord> myNode;
        std::optional<Node> ownNode;
        std::optional<QByteArray> lora;
        std::optional<QByteArray> device;
        qint64 nodesKnown = 0;
        qint64 nodesOnRadio = 0;
        qint64 channels = 0;
    };

    qint64 count(Connection& connection, const QString& sql)
    {
        const auto value = connection.selectValue(sql);
        return value ? value->integer() : 0;
    }

    DatabaseFacts readFacts(Connection& connection, std::optional<quint32> nodeNum)
    {
        DatabaseFacts facts;
        // Only what the report needs of the cached configuration: the security section holds
        // keys and the MQTT module a password, neither of which leaves the machine.
        facts.myNode = AppDatabase::readMyNode(connection);
        if (nodeNum)
            facts.ownNode = AppDatabase::readNode(connection, *nodeNum);
        if (auto blob = AppDatabase::readConfigBlob(connection, u"config.lora"_s))
            facts.lora = blob->data();
        if (auto blob = AppDatabase::readConfigBlob(connection, u"config.device"_s))
            facts.device = blob->data();
        facts.nodesKnown = count(connection, u"SELECT count(*) FROM nodes"_s);
        facts.nodesOnRadio = count(connection, u"SELECT count(*) FROM nodes WHERE on_radio = 1"_s);
        facts.channels = count(connection, u"SELECT count(*) FROM channels WHERE role <> 0"_s);
        return facts;
    }

    NodeReportFacts nodeFacts(const DatabaseFacts& read, std::optional<quint32> nodeNum)
    {
        NodeReportFacts facts;
        facts.channels = read.channels;
        facts.nodesKnown = read.nodesKnown;
        facts.nodesOnRadio = read.nodesOnRadio;
        facts.num = nodeNum;
        if (read.myNode) {
            facts.firmware = read.myNode->firmwareVersion();
            facts.rebootCount = read.myNode->rebootCount();
            if (!facts.num)
                facts.num = quint32(read.myNode->myNodeNum());
        }
        if (read.ownNode)
            facts.hwModel = read.ownNode->hwModel();
        if (read.lora) {
            meshtastic::Config config;
            if (config.ParseFromArray(read.lora->constData(), int(read.lora->size()))
                && config.has_lora())
                facts.lora = config.lora();
        }
        if (read.device) {
            meshtastic::Config config;
            if (config.ParseFromArray(read.device->constData(), int(read.device->size()))
                && config.has_device())
                facts.role = qint64(config.device().role());
        }
        if (!facts.role && read.ownNode)
            facts.role = read.ownNode->role();
        return facts;
    }

    PackageInfo packageInfo(PlatformServices* services)
    {
        if (services && !services->packageInfo().appName.isEmpty())
            return services->packageInfo();
        return PackageInfo { QCoreApplication::applicationName(),
            QCoreApplication::applicationName(), QCoreApplication::applicationVersion(), {} };
    }

} // namespace

QCoro::Task<DiagnosticReport> collectReport(ProviderContainer& container)
{
    const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
    const std::shared_ptr<RadioSession> session = container.read(radioProvider);
    const std::shared_ptr<JournalFile> journalFile = container.read(journalFileProvider);
    const PackageInfo info = packageInfo(container.read(platformServicesProvider));
    Clock& clock = *container.read(timeSourceProvider);
    const std::optional<quint32> nodeNum = session->myNodeNum();

    // Everything about the radio and the machine is taken now, before the first wait.
    const ReportSection app = appSection(info);
    const ReportSection system = systemSection(QSysInfo::productVersion(), deviceModel(),
        QLocale::system().bcp47Name(),
        std::chrono::seconds(LocalTime::system().offsetFromUtc(clock.now().toMSecsSinceEpoch())));
    const auto sessionCopy = session;

    auto reading = db->database().run([nodeNum](Connection& connection) {
        return connection.transaction([&] { return readFacts(connection, nodeNum); });
    });
    const DatabaseFacts facts = co_await reading;
    auto enabledReading = db->getSetting(MirrorConfig::enabledKey());
    const std::optional<QString> enabled = co_await enabledReading;
    auto addressReading = db->getSetting(MirrorConfig::addressKey());
    const std::optional<QString> address = co_await addressReading;
    QMap<QString, QString> mirrorSettings;
    if (enabled)
        mirrorSettings.insert(MirrorConfig::enabledKey(), *enabled);
    if (address)
        mirrorSettings.insert(MirrorConfig::addressKey(), *address);
    const bool mirror = MirrorConfig::fromSettings(mirrorSettings).active();
    const ReportSection radio = radioSection(*sessionCopy, mirror);

    auto journalReading = journalFile->readAll();
    const QString journal = co_await journalReading;

    co_return DiagnosticReport({ { u"app"_s, app }, { u"system"_s, system }, { u"radio"_s, radio },
                                   { u"node"_s, nodeInfoSection(nodeFacts(facts, nodeNum)) } },
        DiagnosticReport::tail(journal));
}

// --- providers

const Provider<std::shared_ptr<ReportUploader>> reportUploaderProvider(
    "reportUploader", [](ProviderRef<std::shared_ptr<ReportUploader>>& ref) {
        return std::shared_ptr<ReportUploader>(
            ReportUploader::fromEnvironment(*ref.read(timeSourceProvider)));
    });

const Provider<std::shared_ptr<ReportFlow>> reportFlowProvider(
    "reportFlow",
    [](ProviderRef<std::shared_ptr<ReportFlow>>& ref) {
        const QPointer<ProviderContainer> container = &ref.container();
        auto collector = [container]() -> QCoro::Task<DiagnosticReport> {
            if (!container || container->isDisposed())
                throw Error(u"приложение закрывается"_s);
            return collectReport(*container);
        };
        auto flow = std::make_shared<ReportFlow>(
            ReportFlow::Collector(std::move(collector)), ref.read(reportUploaderProvider));
        ref.notifyOn(flow.get(), &ReportFlow::changed);
        // Started here and not awaited: the flow tells its own progress.
        auto collecting = flow->collect();
        return flow;
    },
    ProviderLifetime::autoDispose);

} // namespace korvane
