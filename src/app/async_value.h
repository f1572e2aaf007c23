#pragma once

#include "core/common/error.h"

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace korvane {

// The state of a value that arrives later: loading, a value, or an error. It is what a future or
// stream provider holds. A stream that fails after it yielded keeps its last value beside the
// error, and a value that is being computed again can keep the previous one beside the loading
// flag, so a screen can go on showing it. An immutable value type.
template <class T> class AsyncValue {
public:
    // Loading, with nothing to show yet.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue result;
        result.m_value.emplace(std::move(value));
        result.m_loading = false;
        return result;
    }
    // `message` is the Russian text for the user; `previous` keeps a value delivered before.
    static AsyncValue failure(
        QString message, std::exception_ptr error = {}, std::optional<T> previous = std::nullopt)
    {
        AsyncValue result;
        result.m_value = std::move(previous);
        result.m_loading = false;
        result.m_error = std::move(message);
        result.m_exception = std::move(error);
        return result;
    }
    // The failure of `error`, its text taken from the exception (see errorMessage()).
    static AsyncValue failure(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        return failure(errorMessage(error), error, std::move(previous));
    }

    // The same state, loading again, keeping a value there is.
    AsyncValue reloading() const
    {
        AsyncValue result;
        result.m_value = m_value;
        return result;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error.has_value(); }

    // Only when hasValue().
    const T& value() const { return *m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const std::optional<T>& maybeValue() const { return m_value; }
    // The Russian text of the failure; empty unless hasError().
    QString errorText() const { return m_error.value_or(QString()); }
    // The exception behind the failure, when there was one (to rethrow or test its type).
    const std::exception_ptr& exception() const { return m_exception; }

    // Equal when state, value and error text are equal (the exception object is not compared).
    friend bool operator==(
        const AsyncValue& a, const AsyncValue& b) requires std::equality_comparable<T>
    {
        return a.m_loading == b.m_loading && a.m_value == b.m_value && a.m_error == b.m_error;
    }

private:
    std::optional<T> m_value;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::exception_ptr m_exception;
};

} // namespace korvane
