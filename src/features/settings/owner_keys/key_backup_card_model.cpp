#include "features/settings/owner_keys/key_backup_card_model.h"

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/common/local_time.h"
#include "core/platform/file_dialogs.h"
#include "data/settings/key_backup_file.h"
#include "data/settings/key_backup_format_error.h"
#include "data/settings/key_backup_store.h"
#include "data/settings/security_key.h"
#include "data/settings/settings_form.h"
#include "ui/kit/toasts.h"

#include <QLocale>
#include <QtConcurrent>

#include <QCoroFuture>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString keyBackupCardKeyField = u"privateKey"_s;

    // What reading a key file on the worker thread gave: the backups, or the text to show.
    struct KeyBackupFileRead {
        QList<KeyBackup> backups;
        std::optional<QString> formatError;
        std::optional<QString> otherError;
    };

    KeyBackupFileRead readKeyBackupFile(const QString& path)
    {
        try {
            return { KeyBackupFile::load(path), std::nullopt, std::nullopt };
        } catch (const KeyBackupFormatError&) {
            return { {}, errorMessage(std::current_exception()), std::nullopt };
        } catch (...) {
            return { {}, std::nullopt, errorMessage(std::current_exception()) };
        }
    }

    // An empty text when the file was written, else the failure's text.
    QString writeKeyBackupFile(const QString& path, const KeyBackup& backup)
    {
        try {
            KeyBackupFile::save(path, { backup });
            return {};
        } catch (...) {
            return errorMessage(std::current_exception());
        }
    }

} // namespace

QString KeyBackupCardModel::title() { return u"Резервная копия ключа"_s; }
QString KeyBackupCardModel::storedText() { return u"Ключи надежно сохранены"_s; }
QString KeyBackupCardModel::storeFailedPrefix() { return u"Не удалось сохранить: "_s; }
QString KeyBackupCardModel::restoreFailedText()
{
    return u"Не удалось восстановить ключи из резервной копии"_s;
}
QString KeyBackupCardModel::noBackupText()
{
    return u"Для этой ноды не найдено резервной копии ключа"_s;
}
QString KeyBackupCardModel::restoredText() { return u"Ключ восстановлен — сохраните настройки"_s; }
QString KeyBackupCardModel::savedToFileText()
{
    return u"Ключи сохранены в файл. Храните его в надёжном месте"_s;
}
QString KeyBackupCardModel::loadDialogTitle() { return u"Загрузить из файла"_s; }
QString KeyBackupCardModel::readFailedPrefix() { return u"Не удалось прочитать файл: "_s; }
QString KeyBackupCardModel::deletedText() { return u"Резервная копия ключа удалена"_s; }
QString KeyBackupCardModel::deleteFailedPrefix() { return u"Не удалось удалить: "_s; }

QString KeyBackupCardModel::restorePrompt()
{
    return u"Выбери резервную копию для восстановления этой ноды. Сброс настроек или новый ключ "
           u"меняет ID узла, поэтому старые резервные копии остаются под старым ID. "
           u"Восстанавливай только резервную копию, взятую с этого же устройства: другой ключ "
           u"дает обеим радиоустройствам одинаковый идентификатор."_s;
}

QString KeyBackupCardModel::fileKeyPrompt() { return u"Выбери ключ для восстановления"_s; }

QString KeyBackupCardModel::deletePrompt()
{
    return u"Выбери резервную копию зашифрованного ключа для удаления с этого устройства. Это не "
           u"может быть отменено."_s;
}

QString KeyBackupCardModel::foreignKeyText(const KeyBackup& backup)
{
    return u"Ключ "_s + backup.label()
        + u" подставлен — сохраните настройки. Ставьте ключ только на ту ноду, с которой он снят"_s;
}

QString KeyBackupCardModel::optionText(const KeyBackup& backup)
{
    const QDate day = LocalTime::system().localDate(backup.time().toMSecsSinceEpoch());
    return backup.label() + u", резервное копирование "_s
        + QLocale(QLocale::English, QLocale::UnitedStates).toString(day, u"ddd, MMM d"_s);
}

KeyBackupCardModel::KeyBackupCardModel(QObject* parent)
    : QObject(parent)
{
}

KeyBackupCardModel::KeyBackupCardModel(ProviderContainer& container, QObject* parent)
    : KeyBackupCardModel(parent)
{
    attach(container);
}

KeyBackupCardModel::~KeyBackupCardModel()
{
    // A waiting action learns that nothing was picked; it finds the card gone and stops.
    if (const std::shared_ptr<QPromise<int>> promise = std::exchange(m_pickPromise, nullptr)) {
        promise->addResult(-1);
        promise->finish();
    }
}

void KeyBackupCardModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void KeyBackupCardModel::attach(ProviderContainer& container)
{
    m_container = &container;
    if (container.isDisposed())
        return;
    m_ownNumSubscription = container.listen(
        sessionOwnNumProvider,
        [this](const std::optional<quint32>& num) {
            m_ownNum = num;
            Q_EMIT stateChanged();
        },
        true);
}

void KeyBackupCardModel::setForm(SettingsForm* form)
{
    if (form == m_form)
        return;
    disconnect(m_formConnection);
    m_form = form;
    if (form)
        m_formConnection
            = connect(form, &SettingsForm::changed, this, &KeyBackupCardModel::stateChanged);
    Q_EMIT formChanged();
    Q_EMIT stateChanged();
}

bool KeyBackupCardModel::isEnabled() const
{
    return m_ownNum.has_value() && m_form && !m_form->isSaving() && m_container
        && !m_container->isDisposed();
}

QString KeyBackupCardModel::keyText() const
{
    return m_form ? m_form->value(keyBackupCardKeyField).toString() : QString();
}

bool KeyBackupCardModel::isKeyValid() const { return SecurityKey::decode(keyText()).has_value(); }

std::optional<QString> KeyBackupCardModel::ownLongName() const
{
    if (!m_container || m_container->isDisposed())
        return std::nullopt;
    const AsyncValue<std::optional<Node>>& own = m_container->read(ownNodeProvider);
    if (!own.hasValue() || !own.value())
        return std::nullopt;
    return own.value()->longName();
}

void KeyBackupCardModel::toast(const QString& text)
{
    Toasts::instance()->show(text, ToastKind::Info, std::function<void()>());
}

void KeyBackupCardModel::setFormKey(const QString& privateKey)
{
    if (m_form)
        m_form->set(keyBackupCardKeyField, privateKey);
}

void KeyBackupCardModel::store()
{
    if (isEnabled() && isKeyValid())
        storeTask();
}

void KeyBackupCardModel::restore()
{
    if (isEnabled())
        restoreTask();
}

void KeyBackupCardModel::saveToFile()
{
    if (isEnabled() && isKeyValid())
        saveToFileTask();
}

void KeyBackupCardModel::loadFromFile()
{
    if (isEnabled())
        loadFromFileTask();
}

void KeyBackupCardModel::remove()
{
    if (isEnabled())
        removeTask();
}

void KeyBackupCardModel::choose(int index)
{
    const std::shared_ptr<QPromise<int>> promise = std::exchange(m_pickPromise, nullptr);
    if (!promise)
        return;
    m_pickPrompt.clear();
    m_pickOptions.clear();
    promise->addResult(index >= 0 ? index : -1);
    promise->finish();
    Q_EMIT pickChanged();
}

QCoro::Task<std::optional<KeyBackup>> KeyBackupCardModel::pick(
    QString prompt, QList<KeyBackup> backups)
{
    // One list at a time: one still open closes with no pick.
    choose(-1);
    const QPointer<KeyBackupCardModel> self(this);
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> answer = promise->future();
    m_pickPromise = promise;
    m_pickPrompt = std::move(prompt);
    m_pickOptions.clear();
    for (const KeyBackup& backup : std::as_const(backups))
        m_pickOptions << optionText(backup);
    Q_EMIT pickChanged();
    const int index = co_await answer;
    if (!self || index < 0 || index >= backups.size())
        co_return std::nullopt;
    co_return backups.at(index);
}

QCoro::Task<void> KeyBackupCardModel::storeTask()
{
    const QPointer<KeyBackupCardModel> self(this);
    const std::shared_ptr<KeyBackupStore> backups = m_container->read(keyBackupStoreProvider);
    const quint32 num = *m_ownNum;
    QString text;
    try {
        if (!backups)
            throw Error(u"хранилище ключей недоступно"_s);
        QCoro::Task<std::optional<KeyBackup>> saving = backups->save(num, keyText(), ownLongName());
        const std::optional<KeyBackup> saved = co_await std::move(saving);
        text = saved ? storedText() : storeFailedPrefix() + u"неверный ключ"_s;
    } catch (...) {
        text = storeFailedPrefix() + errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    toast(text);
    Q_EMIT actionFinished();
}

QCoro::Task<void> KeyBackupCardModel::restoreTask()
{
    const QPointer<KeyBackupCardModel> self(this);
    const std::shared_ptr<KeyBackupStore> backups = m_container->read(keyBackupStoreProvider);
    const quint32 num = *m_ownNum;
    QList<KeyBackup> all;
    bool failed = false;
    try {
        if (!backups)
            throw Error(u"хранилище ключей недоступно"_s);
        QCoro::Task<QList<KeyBackup>> reading = backups->all();
        all = co_await std::move(reading);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed || all.isEmpty()) {
        toast(failed ? restoreFailedText() : noBackupText());
        Q_EMIT actionFinished();
        co_return;
    }
    // Newest first: the first of this node is its newest.
    std::optional<KeyBackup> chosen;
    for (const KeyBackup& backup : std::as_const(all)) {
        if (backup.num() == num) {
            chosen = backup;
            break;
        }
    }
    if (!chosen) {
        QCoro::Task<std::optional<KeyBackup>> picking = pick(restorePrompt(), all);
        chosen = co_await std::move(picking);
        if (!self)
            co_return;
    }
    if (chosen && m_form) {
        setFormKey(chosen->priv());
        toast(restoredText());
    }
    Q_EMIT actionFinished();
}

QCoro::Task<void> KeyBackupCardModel::saveToFileTask()
{
    const QPointer<KeyBackupCardModel> self(this);
    const quint32 num = *m_ownNum;
    Clock* clock = m_container->read(timeSourceProvider);
    const QDateTime now
        = LocalTime::system().toLocal(clock ? clock->now() : QDateTime::currentDateTime());
    const std::optional<KeyBackup> backup = KeyBackup::make(num, keyText(), ownLongName(), now);
    if (!backup) {
        Q_EMIT actionFinished();
        co_return;
    }
    PlatformServices* services = m_container->read(platformServicesProvider);
    const QPointer<FileDialogs> dialogs = services ? services->fileDialogs() : nullptr;
    std::optional<QString> text;
    try {
        if (!dialogs)
            throw Error(u"диалог выбора файла недоступен"_s);
        QCoro::Task<std::optional<QString>> asking
            = dialogs->saveFile(FileDialogRequest { .title = u"Сохранить в файл"_s,
                .nameFilters = { u"JSON (*.json)"_s },
                .suggestedName = KeyBackupFile::fileName(num) });
        const std::optional<QString> path = co_await std::move(asking);
        if (path) {
            QFuture<QString> writing = QtConcurrent::run(
                [path = *path, backup = *backup] { return writeKeyBackupFile(path, backup); });
            const QString failure = co_await writing;
            text = failure.isEmpty() ? savedToFileText() : storeFailedPrefix() + failure;
        }
    } catch (...) {
        text = storeFailedPrefix() + errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (text)
        toast(*text);
    Q_EMIT actionFinished();
}

QCoro::Task<void> KeyBackupCardModel::loadFromFileTask()
{
    const QPointer<KeyBackupCardModel> self(this);
    const quint32 num = *m_ownNum;
    PlatformServices* services = m_container->read(platformServicesProvider);
    const QPointer<FileDialogs> dialogs = services ? services->fileDialogs() : nullptr;
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        if (!dialogs)
            throw Error(u"диалог выбора файла недоступен"_s);
        QCoro::Task<std::optional<QString>> asking
            = dialogs->openFile(FileDialogRequest { .title = loadDialogTitle() });
        path = co_await std::move(asking);
    } catch (...) {
        failure = readFailedPrefix() + errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (!path) {
        if (failure)
            toast(*failure);
        Q_EMIT actionFinished();
        co_return;
    }
    QFuture<KeyBackupFileRead> reading
        = QtConcurrent::run([path = *path] { return readKeyBackupFile(path); });
    const KeyBackupFileRead read = co_await reading;
    if (!self)
        co_return;
    if (read.formatError || read.otherError) {
        toast(read.formatError ? *read.formatError : readFailedPrefix() + *read.otherError);
        Q_EMIT actionFinished();
        co_return;
    }
    std::optional<KeyBackup> chosen;
    for (const KeyBackup& backup : read.backups) {
        if (backup.num() == num) {
            chosen = backup;
            break;
        }
    }
    if (!chosen && read.backups.size() == 1)
        chosen = read.backups.first();
    if (!chosen) {
        QCoro::Task<std::optional<KeyBackup>> picking = pick(fileKeyPrompt(), read.backups);
        chosen = co_await std::move(picking);
        if (!self)
            co_return;
    }
    if (chosen && m_form) {
        setFormKey(chosen->priv());
        toast(chosen->num() == num ? restoredText() : foreignKeyText(*chosen));
    }
    Q_EMIT actionFinished();
}

QCoro::Task<void> KeyBackupCardModel::removeTask()
{
    const QPointer<KeyBackupCardModel> self(this);
    const std::shared_ptr<KeyBackupStore> backups = m_container->read(keyBackupStoreProvider);
    QList<KeyBackup> all;
    std::optional<QString> failure;
    try {
        if (!backups)
            throw Error(u"хранилище ключей недоступно"_s);
        QCoro::Task<QList<KeyBackup>> reading = backups->all();
        all = co_await std::move(reading);
    } catch (...) {
        failure = deleteFailedPrefix() + errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure || all.isEmpty()) {
        toast(failure.value_or(noBackupText()));
        Q_EMIT actionFinished();
        co_return;
    }
    QCoro::Task<std::optional<KeyBackup>> picking = pick(deletePrompt(), all);
    const std::optional<KeyBackup> chosen = co_await std::move(picking);
    if (!self)
        co_return;
    if (chosen) {
        QString text;
        try {
            QCoro::Task<void> removing = backups->remove(chosen->num());
            co_await std::move(removing);
            text = deletedText();
        } catch (...) {
            text = deleteFailedPrefix() + errorMessage(std::current_exception());
        }
        if (!self)
            co_return;
        toast(text);
    }
    Q_EMIT actionFinished();
}

} // namespace korvane
