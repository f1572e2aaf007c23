/*
 * Keeps values in a map. Each operation passes check() first, which throws while a failure is set;
 * a held write reaches the map only through completeWrite().
 */
#include "fake_secure_store.h"

#include <QCoroFuture>

namespace korvane::test {

FakeSecureStore::~FakeSecureStore() = default;

void FakeSecureStore::check()
{
    if (!failWith) {
        setAvailable();
        return;
    }
    // The state changes before the throw, so whoever catches the error already finds the store
    // unavailable.
    setUnavailable(SecureStoreError::textFor(*failWith));
    throw SecureStoreError(*failWith);
}

QCoro::Task<void> FakeSecureStore::write(QString name, QByteArray value)
{
    check();
    if (holdWrites) {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        const QFuture<void> landed = done->future();
        pendingWrites.append({ name, value, done });
        co_await landed;
        co_return;
    }
    entries.insert(name, value);
}

void FakeSecureStore::completeWrite(qsizetype index)
{
    // Later entries move down: once 0 has landed, the former 1 is 0. The index must be in range.
    const PendingWrite write = pendingWrites.takeAt(index);
    // Stored before finishing, so the resumed writer finds its value.
    entries.insert(write.name, write.value);
    write.done->finish();
}

QCoro::Task<std::optional<QByteArray>> FakeSecureStore::read(QString name)
{
    check();
    if (!entries.contains(name))
        co_return std::nullopt;
    co_return entries.value(name);
}

QCoro::Task<void> FakeSecureStore::remove(QString name)
{
    check();
    entries.remove(name);
    co_return;
}

} // namespace korvane::test
