// Qt Quick Test runner for the data and mirror pages: the pages run against a container over a
// temporary folder with no radio (the database of node 0 is in use), fake file dialogs, a virtual
// clock, a loopback HTTP server standing in for the mirror's API and a loopback WebSocket server
// that closes every feed it accepts. The rig singleton gives the QML cases what only C++ can do:
// node database files in the data folder and in another folder, files that are no database,
// the dialogs' answers, settings, the toasts and the servers' scripts.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_db_providers.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"
#include "data/nodedb/node_db_store.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "core/async/virtual_clock.h"
#include "core/common/local_time.h"
#include "data/database/schema_fixtures.h"
#include "data/nodedb/node_db_files.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_platform_services.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtQuickTest>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class DataMirrorRig : public QObject {
    Q_OBJECT

public:
    DataMirrorRig()
    {
        m_feeds.listen(QHostAddress::LocalHost);
        // Every feed is accepted and closed at once: the mirror's feed keeps retrying.
        connect(&m_feeds, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = m_feeds.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
    }

    // --- node databases

    // The database file of `num` in the data folder.
    Q_INVOKABLE QString nodeDbPath(double num)
    {
        return container->read(nodeDbStoreProvider)->path(quint32(num));
    }

    // A database of node `num` in the data folder, named `longName`, with `messages` messages,
    // listed after the databases already listed.
    Q_INVOKABLE void addNodeDb(double num, const QString& longName, int messages)
    {
        test::writeNodeDb(
            nodeDbPath(num), qint64(num), { { qint64(num), longName, u"ND"_s } }, messages);
        const QString list = setting(u"db.nodes"_s);
        QStringList numbers = list.startsWith(u'[')
            ? list.mid(1, list.size() - 2).split(u',', Qt::SkipEmptyParts)
            : QStringList();
        numbers << QString::number(qint64(num));
        setSetting(u"db.nodes"_s, u'[' + numbers.join(u',') + u']');
        refreshList();
    }

    // The list provider reads the files again.
    Q_INVOKABLE void refreshList() { container->invalidate(nodeDbListProvider); }

    // A node database of node `num` as another computer exported it, in the other folder.
    Q_INVOKABLE QString exportedElsewhere(double num, const QString& longName)
    {
        const QString path = other.filePath(u"export-%1.sqlite"_s.arg(qint64(num)));
        QFile::remove(path);
        test::writeNodeDb(path, qint64(num), { { qint64(num), longName, u"EX"_s } }, 3);
        return path;
    }

    // A file of the other folder holding `text`.
    Q_INVOKABLE QString textFile(const QString& name, const QString& text)
    {
        const QString path = other.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        return path;
    }

    // The first `bytes` bytes of the file at `path`, as a new file of the other folder.
    Q_INVOKABLE QString truncatedCopy(const QString& path, int bytes)
    {
        return bytesFile(u"truncated.sqlite"_s, test::fileBytes(path).left(bytes));
    }

    // An export of node 77 whose own node number reads `value` (an SQL literal).
    Q_INVOKABLE QString withOwnNumber(const QString& value)
    {
        const QString path = exportedElsewhere(77, u"Число"_s);
        test::runRaw(path, { u"UPDATE my_node SET my_node_num = "_s + value });
        return path;
    }

    // An export of node 78 with a trigger in it.
    Q_INVOKABLE QString withTrigger()
    {
        const QString path = exportedElsewhere(78, u"Триггер"_s);
        test::runRaw(path,
            { u"CREATE TRIGGER wipe AFTER INSERT ON nodes BEGIN DELETE FROM messages; END"_s });
        return path;
    }

    // The number of rows of `table` in the database file at `path`; -1 when it cannot be read.
    Q_INVOKABLE int rowsIn(const QString& path, const QString& table)
    {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            const QByteArray sql = "SELECT count(*) FROM \"" + table.toUtf8() + '"';
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    Q_INVOKABLE bool exists(const QString& path) { return QFileInfo::exists(path); }
    Q_INVOKABLE bool anyFileOf(const QString& path)
    {
        for (const QString& suffix : { u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s }) {
            if (QFileInfo::exists(path + suffix))
                return true;
        }
        return false;
    }
    // The permission bits of the file at `path`.
    Q_INVOKABLE int fileMode(const QString& path) { return test::fileMode(path); }
    // A path in the other folder (nothing there yet).
    Q_INVOKABLE QString otherPath(const QString& name)
    {
        QFile::remove(other.filePath(name));
        return other.filePath(name);
    }
    // A path in a folder that does not exist.
    Q_INVOKABLE QString unwritablePath() { return other.filePath(u"missing/dir/x.sqlite"_s); }

    // --- file dialogs

    Q_INVOKABLE void answerDialog(const QString& path) { platform.fileDialogs->answers << path; }
    Q_INVOKABLE void cancelDialog() { platform.fileDialogs->answers << std::nullopt; }
    Q_INVOKABLE int dialogCount() { return int(platform.fileDialogs->requests.size()); }
    Q_INVOKABLE QString lastDialogTitle()
    {
        const auto& requests = platform.fileDialogs->requests;
        return requests.isEmpty() ? QString() : requests.last().title;
    }
    Q_INVOKABLE QString lastSuggestedName()
    {
        const auto& requests = platform.fileDialogs->requests;
        return requests.isEmpty() ? QString() : requests.last().suggestedName;
    }
    Q_INVOKABLE void clearDialogs()
    {
        platform.fileDialogs->answers.clear();
        platform.fileDialogs->requests.clear();
    }

    // The date part of the export names: "-2026-01-01" on the virtual clock.
    Q_INVOKABLE QString exportDate()
    {
        const QString name = nodeDbExportName(
            std::nullopt, LocalTime::system().toLocal(container->read(timeSourceProvider)->now()));
        return name.mid(u"korvane-mesh-app"_s.size(), 11);
    }

    // --- settings and toasts

    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading = database()->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(u"(none)"_s);
    }
    Q_INVOKABLE void setSetting(const QString& key, const QString& value)
    {
        database()->setSetting(key, value).waitForFinished();
    }
    Q_INVOKABLE void hideChannel(const QString& key)
    {
        database()->hideChannel(key).waitForFinished();
    }

    // Every toast shown, newest first; dismissAll() closes them.
    Q_INVOKABLE QStringList toasts()
    {
        Toasts& all = *Toasts::instance();
        QStringList texts;
        for (int row = 0; row < all.rowCount(); ++row)
            texts << all.data(all.index(row), Toasts::TextRole).toString();
        return texts;
    }
    Q_INVOKABLE void dismissAll()
    {
        Toasts& all = *Toasts::instance();
        while (all.rowCount() > 0)
            all.dismiss(all.data(all.index(0), Toasts::IdRole).toInt());
    }

    // --- the mirror

    // "http://127.0.0.1:<port>" of the API stand-in.
    Q_INVOKABLE QString apiBase() { return api.baseUrl(); }
    // The API's next answer to "/api/nodes": "nodes:<n>", "status:<code>", "html", "badtype" (a
    // name that is a number) or "silent".
    Q_INVOKABLE void answerNodes(const QString& how)
    {
        test::HttpResponse response;
        if (how.startsWith(u"nodes:"_s)) {
            QByteArray nodes;
            const int count = how.mid(6).toInt();
            for (int i = 0; i < count; ++i) {
                nodes += (i ? "," : "") + QByteArray("{\"node_id\":\"!0000000")
                    + QByteArray::number(i + 1) + "\",\"long_name\":\"<b>N</b>\"}";
            }
            response = test::HttpResponse::ok(
                "{\"nodes\":[" + nodes + "]}", { { "Content-Type", "application/json" } });
        } else if (how.startsWith(u"status:"_s)) {
            response = test::HttpResponse::withStatus(how.mid(7).toInt(), "{}");
        } else if (how == u"badtype"_s) {
            response = test::HttpResponse::ok("{\"nodes\":[{\"node_id\":\"!1\",\"long_name\":5}]}",
                { { "Content-Type", "application/json" } });
        } else if (how == u"html"_s) {
            response = test::HttpResponse::ok(
                "<html><body>mirror</body></html>", { { "Content-Type", "text/html" } });
        } else {
            response.hold = true;
        }
        api.enqueue(u"/api/nodes"_s, response);
    }
    Q_INVOKABLE int apiRequests() { return int(api.requests().size()); }
    // The address the mirror's configuration holds now ("(loading)" before the settings came);
    // it follows the settings a moment after a write.
    Q_INVOKABLE QString configuredAddress()
    {
        const AsyncValue<MirrorConfig> config = container->read(mirrorConfigProvider);
        return config.hasValue() ? config.value().address : u"(loading)"_s;
    }
    // "http://127.0.0.1:<port>" of the feed server that closes every feed.
    Q_INVOKABLE QString closingFeedBase()
    {
        return u"http://127.0.0.1:"_s + QString::number(m_feeds.serverPort());
    }

    Q_INVOKABLE void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    QTemporaryDir dir;
    QTemporaryDir other;
    VirtualClock clock;
    test::FakePlatform platform;
    test::HttpTestServer api;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    QString bytesFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = other.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }

    QWebSocketServer m_feeds { u"feeds"_s, QWebSocketServer::NonSecureMode };
};

class DataMirrorTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new DataMirrorRig();
        auto container = std::make_unique<ProviderContainer>();
        container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        container->overrideValue(timeSourceProvider, static_cast<Clock*>(&m_rig->clock));
        container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*container, m_rig->clock);
        m_rig->container = std::move(container);
        prepareNodeDb(*m_rig->container);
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
    DataMirrorRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(data_mirror, korvane::DataMirrorTestSetup)

#include "data_mirror_quick_test.moc"
