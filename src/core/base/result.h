#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why a core operation did not do what it was asked. The kind tells a caller what
// it may do next; the text is what an operator is shown, the detail what the log
// keeps (the engine's or the system's own words).
struct Failure
{
    enum class Kind {
        Duplicate, // a code, plate or name another row already holds
        Changed,   // another station changed or removed the row since it was read
        Refused,   // a rule or a right says no
        Io,        // the database, a file or a device failed
        Cancelled, // the operator or a caller stopped it
        Unsealed,  // the sealing authority could not seal the write, so none was made
    };

    Kind kind = Kind::Io;
    QString text;
    QString detail;

    static Failure duplicate(QString text, QString detail = {}) { return {Kind::Duplicate, std::move(text), std::move(detail)}; }
    static Failure changed(QString text, QString detail = {}) { return {Kind::Changed, std::move(text), std::move(detail)}; }
    static Failure refused(QString text, QString detail = {}) { return {Kind::Refused, std::move(text), std::move(detail)}; }
    static Failure io(QString text, QString detail = {}) { return {Kind::Io, std::move(text), std::move(detail)}; }
    static Failure unsealed(QString text, QString detail = {}) { return {Kind::Unsealed, std::move(text), std::move(detail)}; }
    static Failure cancelled(QString text = {}, QString detail = {}) { return {Kind::Cancelled, std::move(text), std::move(detail)}; }
    // What the log says: the detail where there is one, else the text.
    QString logText() const { return detail.isEmpty() ? text : detail; }
};

// A value or the failure that stood in its way: the one shape every core function
// that can fail returns.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_value(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<T>(m_value); }
    T &value() & { return std::get<T>(m_value); }
    T &&value() && { return std::get<T>(std::move(m_value)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    const Failure &failure() const { return std::get<Failure>(m_value); }

private:
    std::variant<T, Failure> m_value;
};

// Success carries nothing.
template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure &failure() const { return *m_failure; }

private:
    std::optional<Failure> m_failure;
};
