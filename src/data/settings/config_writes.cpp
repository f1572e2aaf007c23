#include "data/settings/config_writes.h"

#include "core/proto/config_payload_variant.h"
#include "core/proto/enum_values.h"
#include "core/proto/message_codec.h"
#include "core/proto/module_config_payload_variant.h"
#include "data/database/app_database.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/save_error.h"
#include "data/settings/still_open.h"

#include <QCoroFuture>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Fired after an acknowledged save: the radio's answer is stored when it comes, and a request
    // that fails (the radio restarting to apply the change) changes nothing.
    QCoro::Task<void> requestQuietly(AdminSettings settings, meshtastic::AdminMessage request)
    {
        try {
            co_await settings.send(std::move(request), true);
        } catch (...) {
        }
    }

    QString configRow(const QString& sectionKey) { return u"config."_s + sectionKey; }

    meshtastic::Config withoutPrivateKey(meshtastic::Config config)
    {
        if (config.has_security())
            config.mutable_security()->clear_private_key();
        return config;
    }

} // namespace

QCoro::Task<bool> saveConfig(
    AdminSettings settings, AppDatabase& database, QString sectionKey, meshtastic::Config config)
{
    const QPointer<AppDatabase> target(&database);
    // Taken now: once the radio has taken the change the link may already be gone.
    const std::optional<quint32> own = settings.ownNum();
    // A private key left empty beside the public key is one the key storage could not give back;
    // the radio would take the empty key and drop its identity.
    if (config.has_security() && config.security().private_key().empty()
        && !config.security().public_key().empty())
        throw SaveError::privateKeyMissing();
    if (config.has_security() && own && !settings.keyVault())
        throw Error(u"Хранилище ключей недоступно — настройки безопасности не сохранены"_s);

    meshtastic::AdminMessage write;
    *write.mutable_set_config() = config;
    const bool written = co_await settings.send(std::move(write));
    if (!written)
        co_return false;

    meshtastic::Config cached = config;
    if (cached.has_security()) {
        // The key and the row in one turn of the node's key: no older key lands after this one.
        QCoro::Task<PrivateKeyVault::Turn> waiting = settings.keyVault()->turn(*own);
        const PrivateKeyVault::Turn turn = co_await waiting;
        QCoro::Task<meshtastic::Config> protecting
            = settings.keyVault()->protect(*own, std::move(cached));
        cached = co_await protecting;
        QCoro::Task<void> storing = storeConfig(stillOpen(target), sectionKey, std::move(cached));
        co_await storing;
    } else {
        co_await storeConfig(stillOpen(target), sectionKey, std::move(cached));
    }

    if (const auto type = configTypeOf(config)) {
        meshtastic::AdminMessage request;
        request.set_get_config_request(*type);
        requestQuietly(settings, std::move(request));
    }
    co_return true;
}

QCoro::Task<bool> saveModuleConfig(AdminSettings settings, AppDatabase& database,
    QString sectionKey, meshtastic::ModuleConfig moduleConfig)
{
    const QPointer<AppDatabase> target(&database);
    meshtastic::AdminMessage write;
    *write.mutable_set_module_config() = moduleConfig;
    const bool written = co_await settings.send(std::move(write));
    if (!written)
        co_return false;

    co_await stillOpen(target).storeConfigBlob(
        u"module."_s + sectionKey, proto::toBuffer(moduleConfig));

    if (const auto type = moduleTypeOf(moduleConfig)) {
        meshtastic::AdminMessage request;
        request.set_get_module_config_request(*type);
        requestQuietly(settings, std::move(request));
    }
    co_return true;
}

QCoro::Task<void> storeConfig(AppDatabase& database, QString sectionKey, meshtastic::Config config)
{
    co_await database.storeConfigBlob(
        configRow(sectionKey), proto::toBuffer(withoutPrivateKey(std::move(config))));
}

std::optional<meshtastic::AdminMessage_ConfigType> configTypeOf(const meshtastic::Config& config)
{
    const proto::Config_PayloadVariant variant = proto::whichPayloadVariant(config);
    if (variant == proto::Config_PayloadVariant::notSet)
        return std::nullopt;
    return proto::valueOf<meshtastic::AdminMessage_ConfigType>(int(variant));
}

std::optional<meshtastic::AdminMessage_ModuleConfigType> moduleTypeOf(
    const meshtastic::ModuleConfig& moduleConfig)
{
    const proto::ModuleConfig_PayloadVariant variant = proto::whichPayloadVariant(moduleConfig);
    if (variant == proto::ModuleConfig_PayloadVariant::notSet)
        return std::nullopt;
    return proto::valueOf<meshtastic::AdminMessage_ModuleConfigType>(int(variant));
}

} // namespace korvane
