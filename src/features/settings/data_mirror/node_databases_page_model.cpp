#include "features/settings/data_mirror/node_databases_page_model.h"

#include "app/core_providers.h"
#include "app/node_db_actions.h"
#include "app/node_db_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/async/run_on.h"
#include "core/common/error.h"
#include "core/common/file_error.h"
#include "core/common/local_time.h"
#include "core/common/number_text.h"
#include "core/platform/file_dialogs.h"
#include "core/proto/mesh.h"
#include "data/nodedb/node_db_format_error.h"
#include "ui/kit/toasts.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr qint64 nodeDatabasesMebibyte = 1024 * 1024;

    void nodeDatabasesToast(const QString& text)
    {
        Toasts::instance()->show(text, ToastKind::Info, std::function<void()>());
    }

    // A file the store refused is named by its message alone; anything else after `prefix`.
    QString nodeDatabasesFailure(const QString& prefix, const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const NodeDbFormatError& refused) {
            return refused.message();
        } catch (...) {
            return prefix + errorMessage(error);
        }
    }

    // Waits for `future` without reading it (a cancelled one has nothing to read).
    QCoro::Task<void> nodeDatabasesSettle(QFuture<bool> future)
    {
        const QFuture<void> settled = future.then(QtFuture::Launch::Sync, [](bool) {});
        co_await settled;
    }

} // namespace

QString NodeDatabasesPageModel::sizeText(qint64 bytes)
{
    if (bytes >= nodeDatabasesMebibyte)
        return formatDecimal(double(bytes) / double(nodeDatabasesMebibyte), 1, u'.') + u" МБ"_s;
    const qint64 kibibytes = (qMax<qint64>(bytes, 0) + 1023) / 1024;
    return QString::number(kibibytes) + u" КБ"_s;
}

NodeDatabasesPageModel::NodeDatabasesPageModel(QObject* parent)
    : QObject(parent)
{
}

NodeDatabasesPageModel::NodeDatabasesPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

// An open question goes with its promise, which cancels its future: the action sees a no and
// the page gone.
NodeDatabasesPageModel::~NodeDatabasesPageModel() = default;

void NodeDatabasesPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void NodeDatabasesPageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_listSubscription = container.listen(
        nodeDbListProvider,
        [this](const AsyncValue<QList<NodeDbEntry>>& list) {
            m_loading = list.isLoading() && !list.hasValue();
            m_failureText
                = list.hasError() ? u"Не удалось прочитать: "_s + list.errorText() : QString();
            if (list.hasValue())
                m_rows.setEntries(list.value());
            else if (list.hasError())
                m_rows.setEntries({});
            Q_EMIT stateChanged();
        },
        true);
}

bool NodeDatabasesPageModel::usable() const { return m_container && !m_container->isDisposed(); }

QString NodeDatabasesPageModel::entryName(quint32 num) const
{
    for (const NodeDbEntry& entry : m_rows.entries()) {
        if (entry.num == num)
            return entry.name;
    }
    return proto::nodeIdString(num);
}

// --- questions

QFuture<bool> NodeDatabasesPageModel::ask(
    const QString& title, const QString& text, const QString& actionText, bool destructive)
{
    // Only one dialog is open at a time: a question still open is answered no.
    if (m_question) {
        m_question->addResult(false);
        m_question->finish();
    }
    m_question = std::make_shared<QPromise<bool>>();
    m_question->start();
    QFuture<bool> future = m_question->future();
    Q_EMIT confirmAsked(title, text, actionText, destructive);
    return future;
}

void NodeDatabasesPageModel::answer(bool yes)
{
    const std::shared_ptr<QPromise<bool>> question = std::exchange(m_question, nullptr);
    if (!question)
        return;
    question->addResult(yes);
    question->finish();
}

QCoro::Task<bool> NodeDatabasesPageModel::confirm(
    QString title, QString text, QString actionText, bool destructive)
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    const QFuture<bool> answered = ask(title, text, actionText, destructive);
    QCoro::Task<void> waiting = nodeDatabasesSettle(answered);
    co_await std::move(waiting);
    const bool yes = !guard.isNull() && answered.resultCount() > 0 && answered.result();
    co_return yes;
}

// --- files

void NodeDatabasesPageModel::writeExport(const QString& path, const QByteArray& bytes)
{
    const QString name = QFileInfo(path).fileName();
    const auto failed = [&name](const QFileDevice& file) {
        return FileError(u"«"_s + name + u"»: "_s + file.errorString());
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file);
    // The copy holds channel keys and addresses: owner-only before a byte is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw failed(file);
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw failed(file);
    }
    if (!file.commit())
        throw failed(file);
}

QCoro::Task<bool> NodeDatabasesPageModel::saveBytes(
    QByteArray bytes, QString title, QString suggestedName)
{
    FileDialogs* dialogs = m_container->read(platformServicesProvider)->fileDialogs();
    if (!dialogs)
        throw FileError(u"диалог сохранения недоступен"_s);
    QCoro::Task<std::optional<QString>> picking = dialogs->saveFile({ .title = std::move(title),
        .nameFilters = {},
        .suggestedName = std::move(suggestedName) });
    const std::optional<QString> path = co_await std::move(picking);
    if (!path)
        co_return false;
    const QFuture<void> writing = runOn(*QThreadPool::globalInstance(),
        [path = *path, bytes = std::move(bytes)] { writeExport(path, bytes); });
    co_await writing;
    co_return true;
}

QCoro::Task<std::optional<QString>> NodeDatabasesPageModel::pickFile(QString title)
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    FileDialogs* dialogs = m_container->read(platformServicesProvider)->fileDialogs();
    if (!dialogs)
        throw FileError(u"диалог открытия файла недоступен"_s);
    QCoro::Task<std::optional<QString>> picking
        = dialogs->openFile({ .title = std::move(title), .nameFilters = {}, .suggestedName = {} });
    std::optional<QString> path = co_await std::move(picking);
    if (!guard || !guard->usable())
        co_return std::nullopt;
    co_return path;
}

// --- actions

void NodeDatabasesPageModel::exportDb(qint64 num)
{
    if (usable() && num >= 0 && num <= qint64(std::numeric_limits<quint32>::max()))
        exportDbTask(quint32(num));
}

QCoro::Task<void> NodeDatabasesPageModel::exportDbTask(quint32 num)
{
    const std::shared_ptr<NodeDbActions> actions = m_container->read(nodeDbActionsProvider);
    QCoro::Task<void> exporting
        = exportToFile(actions->exportDb(num), num, u"Экспорт в файл"_s, u"База сохранена"_s);
    co_await std::move(exporting);
}

QCoro::Task<void> NodeDatabasesPageModel::exportToFile(
    QFuture<QByteArray> exporting, std::optional<quint32> num, QString title, QString savedText)
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    ProviderContainer* container = m_container;
    const QString suggested = nodeDbExportName(
        num, LocalTime::system().toLocal(container->read(timeSourceProvider)->now()));
    bool saved = false;
    std::exception_ptr failure;
    try {
        QByteArray bytes = co_await exporting;
        if (guard && guard->usable()) {
            QCoro::Task<bool> saving = guard->saveBytes(std::move(bytes), title, suggested);
            saved = co_await std::move(saving);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure)
        nodeDatabasesToast(u"Не удалось сохранить: "_s + errorMessage(failure));
    else if (saved)
        nodeDatabasesToast(savedText);
}

void NodeDatabasesPageModel::deleteDb(qint64 num)
{
    if (usable() && num >= 0 && num <= qint64(std::numeric_limits<quint32>::max()))
        deleteDbTask(quint32(num));
}

QCoro::Task<void> NodeDatabasesPageModel::deleteDbTask(quint32 num)
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    QCoro::Task<bool> asking = confirm(u"Удалить базу?"_s,
        entryName(num)
            + u": ноды, каналы и сообщения этой ноды будут удалены с устройства. Сама нода не "
              u"изменится."_s,
        u"Удалить"_s, true);
    const bool yes = co_await std::move(asking);
    if (!yes || !guard || !guard->usable())
        co_return;
    const std::shared_ptr<NodeDbActions> actions = guard->m_container->read(nodeDbActionsProvider);
    std::exception_ptr failure;
    try {
        const QFuture<void> deleting = actions->deleteDb(num);
        co_await deleting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && failure)
        nodeDatabasesToast(u"Не удалось удалить: "_s + errorMessage(failure));
}

void NodeDatabasesPageModel::importDb()
{
    if (usable())
        importDbTask();
}

QCoro::Task<void> NodeDatabasesPageModel::importDbTask()
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    const std::shared_ptr<NodeDbActions> actions = m_container->read(nodeDbActionsProvider);
    std::optional<quint32> installed;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> picking = pickFile(u"Импорт базы из файла"_s);
        const std::optional<QString> path = co_await std::move(picking);
        if (!path)
            co_return;
        const NodeDbStore::Confirm confirmReplace = [guard](quint32 num) -> QFuture<bool> {
            if (!guard)
                return QtFuture::makeReadyFuture(false);
            return guard->ask(u"Заменить базу?"_s,
                u"База ноды "_s + proto::nodeIdString(num)
                    + u" уже есть. Заменить её данными из файла?"_s,
                u"Заменить"_s, false);
        };
        const QFuture<std::optional<quint32>> importing = actions->importDb(*path, confirmReplace);
        installed = co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        nodeDatabasesToast(nodeDatabasesFailure(u"Не удалось загрузить: "_s, failure));
    } else if (installed) {
        nodeDatabasesToast(u"База ноды "_s + proto::nodeIdString(*installed)
            + u" загружена — откроется при подключении к этой ноде"_s);
    }
}

void NodeDatabasesPageModel::exportApp()
{
    if (usable())
        exportAppTask();
}

QCoro::Task<void> NodeDatabasesPageModel::exportAppTask()
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    QCoro::Task<bool> asking = confirm(u"Экспорт настроек"_s,
        u"В файле будут адреса ваших нод и зеркала. Храните его у себя и никому не передавайте."_s,
        u"Сохранить"_s, false);
    const bool yes = co_await std::move(asking);
    if (!yes || !guard || !guard->usable())
        co_return;
    const std::shared_ptr<NodeDbActions> actions = guard->m_container->read(nodeDbActionsProvider);
    QCoro::Task<void> exporting = guard->exportToFile(
        actions->exportApp(), std::nullopt, u"Экспорт настроек"_s, u"Настройки сохранены"_s);
    co_await std::move(exporting);
}

void NodeDatabasesPageModel::importApp()
{
    if (usable())
        importAppTask();
}

QCoro::Task<void> NodeDatabasesPageModel::importAppTask()
{
    const QPointer<NodeDatabasesPageModel> guard(this);
    QCoro::Task<bool> asking = confirm(u"Импорт настроек"_s,
        u"Текущие настройки приложения и недавние подключения будут заменены данными из файла. "
        u"Базы нод не изменятся."_s,
        u"Выбрать файл"_s, false);
    const bool yes = co_await std::move(asking);
    if (!yes || !guard || !guard->usable())
        co_return;
    const std::shared_ptr<NodeDbActions> actions = guard->m_container->read(nodeDbActionsProvider);
    int count = 0;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> picking = guard->pickFile(u"Импорт из файла"_s);
        const std::optional<QString> path = co_await std::move(picking);
        if (!path)
            co_return;
        const QFuture<int> importing = actions->importApp(*path);
        count = co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure)
        nodeDatabasesToast(nodeDatabasesFailure(u"Не удалось загрузить: "_s, failure));
    else
        nodeDatabasesToast(u"Настройки загружены ("_s + QString::number(count) + u')');
}

} // namespace korvane
