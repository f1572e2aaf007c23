#include "data/settings/private_key_vault.h"

#include "core/common/error.h"
#include "data/settings/secure_store.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace korvane {

PrivateKeyVault::PrivateKeyVault(SecureStore& store)
    : m_store(store)
{
}

QString PrivateKeyVault::entryName(quint32 ownNodeNum)
{
    return u"nodeKey."_s + QString::number(ownNodeNum);
}

QCoro::Task<meshtastic::Config> PrivateKeyVault::protect(
    quint32 ownNodeNum, meshtastic::Config config)
{
    if (!config.has_security())
        co_return config;
    const QString entry = entryName(ownNodeNum);
    const QByteArray key = QByteArray::fromStdString(config.security().private_key());
    // The secure store's own text says why (locked, no service); the key itself never enters a
    // message.
    if (key.isEmpty()) {
        try {
            co_await m_store.remove(entry);
        } catch (const Error& error) {
            throw Error(u"Не удалось удалить закрытый ключ ноды: "_s + error.message());
        }
    } else {
        try {
            co_await m_store.write(entry, key);
        } catch (const Error& error) {
            throw Error(u"Не удалось сохранить закрытый ключ ноды: "_s + error.message());
        }
    }
    config.mutable_security()->clear_private_key();
    co_return config;
}

QCoro::Task<meshtastic::Config> PrivateKeyVault::restore(
    quint32 ownNodeNum, meshtastic::Config cached)
{
    if (!cached.has_security() || !cached.security().private_key().empty())
        co_return cached;
    std::optional<QByteArray> key;
    try {
        auto reading = m_store.read(entryName(ownNodeNum));
        key = co_await std::move(reading);
    } catch (const Error& error) {
        throw Error(u"Не удалось прочитать закрытый ключ ноды: "_s + error.message());
    }
    if (key)
        cached.mutable_security()->set_private_key(key->toStdString());
    co_return cached;
}

} // namespace korvane
