#include "fake_secure_store.h"

namespace korvane::test {

FakeSecureStore::~FakeSecureStore() = default;

void FakeSecureStore::check()
{
    if (!failWith) {
        setAvailable();
        return;
    }
    setUnavailable(SecureStoreError::textFor(*failWith));
    throw SecureStoreError(*failWith);
}

QCoro::Task<void> FakeSecureStore::write(QString name, QByteArray value)
{
    check();
    entries.insert(name, value);
    co_return;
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
