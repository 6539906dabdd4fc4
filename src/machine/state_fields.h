// Field lists: each state record names its fields once, in declaration order,
// and everything that stores, loads or checks a record walks that one list.
//
// A visitor V has three calls: scalar(x) for an integer or floating field,
// bytes(p, n, align) for an array of fixed-width integers, and wiring(x) for a
// field that is this program's own (a host pointer, a callback, a table
// rebuilt from the state) and never leaves the process. listed_size<T>() lays the
// listed fields out as the compiler does; a field added to a record but not to
// its list changes sizeof(T) and fails the static_assert beside the list.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class T>
struct is_std_array : std::false_type {};
template <class E, size_t N>
struct is_std_array<std::array<E, N>> : std::true_type {};

// One field: scalars and arrays of scalars directly, records through their list.
template <class V, class T>
constexpr void field(V& v, T& x) {
    if constexpr (std::is_arithmetic_v<T>) {
        v.scalar(x);
    } else if constexpr (std::is_array_v<T> || is_std_array<T>::value) {
        using E = std::remove_cvref_t<decltype(x[0])>;
        if constexpr (std::is_integral_v<E>) {
            v.bytes(&x[0], sizeof x, alignof(T));
        } else {
            for (auto& e : x) field(v, e);
        }
    } else if constexpr (requires { v.record(x); }) {
        v.record(x);
    } else {
        visit_fields(x, v);
    }
}

// Lays the listed fields out with the compiler's alignment rules.
struct LayoutSizer {
    size_t at = 0;
    size_t align = 1;
    constexpr void place(size_t size, size_t a) {
        at = (at + a - 1) / a * a;
        at += size;
        if (a > align) align = a;
    }
    template <class T>
    constexpr void scalar(T&) {
        place(sizeof(T), alignof(T));
    }
    constexpr void bytes(const void*, size_t n, size_t a) { place(n, a); }
    template <class T>
    constexpr void wiring(T&) {
        place(sizeof(T), alignof(T));
    }
    // A nested record is placed whole (its own list was checked beside it).
    template <class T>
    constexpr void record(T&) {
        place(sizeof(T), alignof(T));
    }
};

template <class T>
constexpr size_t listed_size() {
    T t{};
    LayoutSizer s;
    visit_fields(t, s);
    return (s.at + s.align - 1) / s.align * s.align;
}
