/*
 * Moves the private key of a security section between the configuration and the secure store, and
 * lines up the coroutines that use the same entry. protect stores or removes the key and returns
 * the section without it, and restore puts it back. turn chains futures: a caller leaves its own
 * as the last and waits for the one before. Neither protect nor restore takes a turn itself, so a
 * writer must do that first.
 */
#include "data/settings/private_key_vault.h"

#include "core/common/error.h"
#include "data/settings/secure_store.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QPromise>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The line of turns of each entry of one secure store: the end of the turn taken last. A
    // child of the store, so that it lives exactly as long.
    class KeyTurns final : public QObject {
    public:
        using QObject::QObject;
        // A finished future may stay here: waiting on it does not block the next caller.
        QHash<QString, QFuture<void>> last;
    };

    const QString turnsName = u"korvane-key-turns"_s;

    KeyTurns& turnsOf(SecureStore& store)
    {
        // KeyTurns declares no Q_OBJECT, so findChild cannot search for that type; the name finds
        // the child and the cast confirms what it is.
        if (auto* found = dynamic_cast<KeyTurns*>(
                store.findChild<QObject*>(turnsName, Qt::FindDirectChildrenOnly)))
            return *found;
        auto* turns = new KeyTurns(&store);
        turns->setObjectName(turnsName);
        return *turns;
    }

} // namespace

PrivateKeyVault::Turn::Turn(std::shared_ptr<QPromise<void>> done)
    : m_done(std::move(done))
{
}

PrivateKeyVault::Turn::Turn(Turn&& other) noexcept
    : m_done(std::move(other.m_done))
{
}

PrivateKeyVault::Turn& PrivateKeyVault::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        // Ends the turn held so far, so that whoever waits behind it can go on.
        if (m_done)
            m_done->finish();
        m_done = std::move(other.m_done);
    }
    return *this;
}

PrivateKeyVault::Turn::~Turn()
{
    if (m_done)
        m_done->finish();
}

PrivateKeyVault::PrivateKeyVault(SecureStore& store)
    : m_store(store)
{
}

QString PrivateKeyVault::entryName(quint32 ownNodeNum)
{
    return u"nodeKey."_s + QString::number(ownNodeNum);
}

QCoro::Task<PrivateKeyVault::Turn> PrivateKeyVault::turn(quint32 ownNodeNum)
{
    KeyTurns& turns = turnsOf(m_store);
    const QString entry = entryName(ownNodeNum);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Reading the predecessor and leaving the own future in its place happen without a suspension
    // between them, so two callers never wait for the same one.
    const QFuture<void> previous = turns.last.value(entry, QtFuture::makeReadyFuture());
    turns.last.insert(entry, done->future());
    // Created before the wait, so that a coroutine destroyed while suspended still finishes its
    // promise.
    Turn mine(std::move(done));
    co_await previous;
    co_return std::move(mine);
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
    // Reached only after the store call succeeded, since a failure leaves by exception above.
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
