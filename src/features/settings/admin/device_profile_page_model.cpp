#include "features/settings/admin/device_profile_page_model.h"

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "core/common/error.h"
#include "core/platform/file_dialogs.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/nodedb/private_files.h"
#include "data/settings/device_profile.h"
#include "data/settings/profile_file_error.h"
#include "features/settings/admin/device_profile_review_model.h"
#include "ui/kit/toasts.h"

#include <QFile>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The step applyProfile names for the edit-settings commit.
    const QString profileCommitStep = u"Сохранение на ноде"_s;
    // How long an action waits for the stored security section and device facts to load.
    constexpr std::chrono::seconds profileInputsWait { 15 };

    // What a worker thread reports back: QtConcurrent carries only QException across threads.
    struct ProfileFileOutcome {
        std::optional<meshtastic::DeviceProfile> profile;
        QString error;
        // The file is no profile (or could not be read as one): its message is the whole toast.
        bool formatError = false;
    };

    ProfileFileOutcome readProfileOffThread(const QString& path)
    {
        ProfileFileOutcome outcome;
        try {
            outcome.profile = readProfileFile(path);
        } catch (const ProfileFileError& error) {
            outcome.error = error.message();
            outcome.formatError = true;
        } catch (...) {
            outcome.error = errorMessage(std::current_exception());
        }
        return outcome;
    }

    // Written beside the target and renamed over it, so that a failed write never leaves half a
    // file; the file holds keys and passwords, so it is created owner-only. The error's text;
    // empty on success.
    QString writeProfileOffThread(const QString& path, const QByteArray& bytes)
    {
        const QString part = path + u".part"_s;
        try {
            if (PrivateFiles::exists(part))
                PrivateFiles::remove(part);
            PrivateFiles::write(part, bytes);
            try {
                PrivateFiles::replace(part, path);
            } catch (...) {
                QFile::remove(part);
                throw;
            }
        } catch (...) {
            return errorMessage(std::current_exception());
        }
        return {};
    }

} // namespace

QString DeviceProfilePageModel::savedText() { return u"Настройки сохранены"_s; }
QString DeviceProfilePageModel::saveFailedPrefix() { return u"Не удалось сохранить: "_s; }
QString DeviceProfilePageModel::openFailedPrefix() { return u"Не удалось открыть файл: "_s; }
QString DeviceProfilePageModel::nothingToWriteText() { return u"В файле нет настроек"_s; }
QString DeviceProfilePageModel::writtenText()
{
    return u"Настройки записаны, нода перезагрузится"_s;
}

QString DeviceProfilePageModel::resultText(const ProfileResult& result)
{
    if (result.ok())
        return writtenText();
    if (!result.failedStep) {
        return u"Основное записано. Не записано (нода перезагрузилась): "_s
            + result.notApplied.join(u", "_s) + u" — задайте вручную"_s;
    }
    // A commit the radio did not confirm saved nothing that can be counted on.
    const bool savedBefore = result.committed && *result.failedStep != profileCommitStep;
    return u"Остановлено на «"_s + *result.failedStep + u"»"_s
        + (savedBefore ? u" (основное сохранено)"_s : QString());
}

DeviceProfilePageModel::DeviceProfilePageModel(QObject* parent)
    : QObject(parent)
{
}

DeviceProfilePageModel::DeviceProfilePageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

DeviceProfilePageModel::~DeviceProfilePageModel() = default;

void DeviceProfilePageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void DeviceProfilePageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_radio.follow(container, [this] { Q_EMIT changed(); });
    m_securitySubscription = container.listen(
        configProvider(u"security"_s),
        [this](const AsyncValue<std::optional<meshtastic::Config>>& security) {
            m_security = security;
            Q_EMIT inputsUpdated();
        },
        true);
    m_deviceSubscription = container.listen(
        ownDeviceProvider,
        [this](const AsyncValue<OwnDevice>& device) {
            m_device = device;
            Q_EMIT inputsUpdated();
        },
        true);
}

void DeviceProfilePageModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void DeviceProfilePageModel::setProgressText(const QString& text)
{
    if (text == m_progressText)
        return;
    m_progressText = text;
    Q_EMIT progressTextChanged();
}

void DeviceProfilePageModel::setReview(DeviceProfileReviewModel* review)
{
    if (review == m_review)
        return;
    DeviceProfileReviewModel* old = m_review;
    m_review = review;
    Q_EMIT reviewChanged();
    if (old)
        old->deleteLater();
}

QCoro::Task<void> DeviceProfilePageModel::settledInputs()
{
    const QPointer<DeviceProfilePageModel> self(this);
    while (self && (m_security.isLoading() || m_device.isLoading())) {
        const auto updated = co_await qCoro(this, &DeviceProfilePageModel::inputsUpdated,
            std::chrono::milliseconds(profileInputsWait));
        if (!updated)
            throw Error(u"Сохранённые настройки ноды не прочитаны"_s);
    }
}

std::optional<meshtastic::Config> DeviceProfilePageModel::securityNow() const
{
    if (m_security.hasError())
        throw Error(m_security.errorText());
    return m_security.valueOr(std::nullopt);
}

void DeviceProfilePageModel::exportProfile() { exportTask(); }

QCoro::Task<void> DeviceProfilePageModel::exportTask()
{
    if (!exportEnabled() || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<DeviceProfilePageModel> self(this);
    ProviderContainer& container = *m_container;
    const quint32 ownNum = *m_radio.ownNum();
    const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
    PlatformServices* services = container.read(platformServicesProvider);
    const QPointer<FileDialogs> dialogs = services ? services->fileDialogs() : nullptr;
    Clock& clock = *container.read(timeSourceProvider);
    QString failure;
    try {
        QCoro::Task<ProfileSource> loading = loadProfileSource(*database, ownNum);
        ProfileSource source = co_await std::move(loading);
        co_await settledInputs();
        if (!self)
            co_return;
        // The cached row never holds the private key; without it a restored backup would give
        // the radio a new identity.
        if (const std::optional<meshtastic::Config> security = securityNow())
            source.configs.insert(u"security"_s, *security);
        const QByteArray bytes = proto::toBuffer(buildProfile(source));
        if (!dialogs)
            throw Error(u"Диалог выбора файла недоступен"_s);
        QCoro::Task<std::optional<QString>> asking
            = dialogs->saveFile({ .title = u"Экспорт настроек"_s,
                .nameFilters = {},
                .suggestedName = profileFileName(source.shortName, clock.now()) });
        const std::optional<QString> path = co_await std::move(asking);
        if (!path)
            co_return;
        QFuture<QString> writing = QtConcurrent::run(
            [target = *path, bytes] { return writeProfileOffThread(target, bytes); });
        failure = co_await std::move(writing);
        if (failure.isEmpty()) {
            if (self)
                Toasts::instance()->success(savedText());
            co_return;
        }
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (self)
        Toasts::instance()->error(saveFailedPrefix() + failure);
}

void DeviceProfilePageModel::importProfile() { importTask(); }

QCoro::Task<void> DeviceProfilePageModel::importTask()
{
    if (!importEnabled() || m_review || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<DeviceProfilePageModel> self(this);
    ProviderContainer& container = *m_container;
    const quint32 ownNum = *m_radio.ownNum();
    const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
    PlatformServices* services = container.read(platformServicesProvider);
    const QPointer<FileDialogs> dialogs = services ? services->fileDialogs() : nullptr;

    ProfileFileOutcome read;
    try {
        if (!dialogs)
            throw Error(u"Диалог выбора файла недоступен"_s);
        QCoro::Task<std::optional<QString>> asking = dialogs->openFile(
            { .title = u"Импорт настроек"_s, .nameFilters = {}, .suggestedName = {} });
        const std::optional<QString> path = co_await std::move(asking);
        if (!path)
            co_return;
        QFuture<ProfileFileOutcome> reading
            = QtConcurrent::run([target = *path] { return readProfileOffThread(target); });
        read = co_await std::move(reading);
    } catch (...) {
        read.error = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (!read.profile) {
        Toasts::instance()->error(read.formatError ? read.error : openFailedPrefix() + read.error);
        co_return;
    }

    std::optional<ProfilePlan> plan;
    try {
        QCoro::Task<ProfileSource> loading = loadProfileSource(*database, ownNum);
        const ProfileSource source = co_await std::move(loading);
        co_await settledInputs();
        if (!self)
            co_return;
        // The radio's security with its private key: a file without keys keeps the radio's pair,
        // so planning must know it (a failing secure store stops the import here).
        std::optional<meshtastic::Config_SecurityConfig> security;
        if (const std::optional<meshtastic::Config> stored = securityNow();
            stored && stored->has_security())
            security = stored->security();
        meshtastic::User user;
        user.set_long_name(source.longName.value_or(QString()).toStdString());
        user.set_short_name(source.shortName.value_or(QString()).toStdString());
        user.set_is_unmessagable(source.isUnmessagable);
        const QString firmware = m_device.hasValue() ? m_device.value().firmware : QString();
        plan = planProfile(*read.profile, source.moduleConfigs, firmware, user, security);
    } catch (...) {
        if (self)
            Toasts::instance()->error(errorMessage(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    if (plan->items.isEmpty()) {
        Toasts::instance()->error(nothingToWriteText());
        co_return;
    }
    setReview(new DeviceProfileReviewModel(std::move(*plan), this));
    Q_EMIT reviewRequested();
}

void DeviceProfilePageModel::closeReview() { setReview(nullptr); }

void DeviceProfilePageModel::writeReviewed()
{
    if (!m_review)
        return;
    QList<ProfileItem> items = m_review->tickedItems();
    setReview(nullptr);
    if (!items.isEmpty())
        applyTask(std::move(items));
}

QCoro::Task<void> DeviceProfilePageModel::applyTask(QList<ProfileItem> items)
{
    if (!importEnabled() || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<DeviceProfilePageModel> self(this);
    ProviderContainer& container = *m_container;
    const AdminSettings settings = container.read(adminSettingsProvider);
    Clock& clock = *container.read(timeSourceProvider);
    setProgressText(QString());
    setBusy(true);
    const ProfileProgress progress = [self](int done, int total, const QString& label) {
        if (self)
            self->setProgressText(u"%1 / %2  %3"_s.arg(done).arg(total).arg(label));
    };
    const ProfileSend send = [settings](meshtastic::AdminMessage message) {
        return settings.send(std::move(message));
    };
    QString toast;
    bool ok = false;
    try {
        QCoro::Task<ProfileResult> applying = applyProfile(std::move(items), progress, send, clock);
        const ProfileResult result = co_await std::move(applying);
        ok = result.ok();
        toast = resultText(result);
    } catch (...) {
        toast = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    self->setBusy(false);
    self->setProgressText(QString());
    if (ok)
        Toasts::instance()->success(toast);
    else
        Toasts::instance()->error(toast);
}

} // namespace korvane
