// std_compat.h: what the engine uses from C++20 that emscripten's older
// standard library lacks; included ahead of every source of the web build.
#pragma once
#ifdef __cplusplus
#include <version>
#ifndef __cpp_lib_bit_cast
#include <bit>
#include <type_traits>
namespace std {
template <class To, class From> constexpr To bit_cast(const From &from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
#endif
