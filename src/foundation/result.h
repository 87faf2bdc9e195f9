#pragma once

#include <utility>
#include <variant>

namespace kelvra {

// The value of an operation that succeeds without a result. (Not std::monostate: QCoro keeps
// a task's result in a variant that uses std::monostate for "not finished yet".)
struct Done
{};

// The outcome of an operation that can fail: either a value or exactly one error.
template <typename T, typename E>
class Result
{
public:
    Result() = default; // an empty value; lets tasks default-construct their result slot
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Result(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }

    const E& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

} // namespace kelvra
