#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace lumacard {

// What a reading gives back: its value, or the reason it failed (never empty).
template <class T> class Outcome
{
public:
    static Outcome success(T value) { return Outcome(std::move(value), QString()); }
    static Outcome failure(QString reason)
    {
        if (reason.isEmpty())
            reason = QStringLiteral("读取失败。");
        return Outcome(std::nullopt, std::move(reason));
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only for an outcome that is ok(); asking a failure for its value stops the program.
    const T& value() const
    {
        if (!m_value)
            qFatal("Outcome::value() of a failure: %s", qUtf8Printable(m_failure));
        return *m_value;
    }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    // Empty for an outcome that is ok().
    const QString& failureText() const { return m_failure; }

private:
    Outcome(std::optional<T> value, QString failure)
        : m_value(std::move(value)), m_failure(std::move(failure))
    {
    }

    std::optional<T> m_value;
    QString m_failure;
};

} // namespace lumacard
