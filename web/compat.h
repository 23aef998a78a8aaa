// Included ahead of every source of the web build. emscripten 3.1.6 comes
// with the C++ library of LLVM 13, which lacks std::bit_cast; the compiler's
// builtin is the same operation.
#pragma once

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
