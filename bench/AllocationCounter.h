// Counts the program's heap allocations, for benchmarks that report allocations per frame.
//
// Include this header in exactly one source file of a benchmark program: it replaces the global
// operator new and delete (every form) with counting ones over malloc and free. Read the count
// around the code measured:
//   const std::uint64_t before = qelbench::Allocations();
//   ... one steady frame ...
//   state.counters["allocs/frame"] = double(qelbench::Allocations() - before) / frames;
// The count covers every thread (a relaxed atomic); allocations that bypass operator new (malloc
// called directly, by C libraries) are not seen.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qelbench {

inline std::atomic<std::uint64_t> g_allocations{0};

// Allocations through operator new since the program started.
inline std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

namespace detail {
inline void* Allocate(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
inline void* AllocateAligned(std::size_t n, std::align_val_t a) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(a);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}
}  // namespace detail

}  // namespace qelbench

void* operator new(std::size_t n) {
  if (void* p = qelbench::detail::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = qelbench::detail::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return qelbench::detail::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return qelbench::detail::Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = qelbench::detail::AllocateAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = qelbench::detail::AllocateAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return qelbench::detail::AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return qelbench::detail::AllocateAligned(n, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
