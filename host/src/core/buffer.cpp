#include "core/buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace tessera {

void resize_for_overwrite(std::string& s, std::size_t n) {
  if (s.capacity() >= n) {
    s.resize(n);
    return;
  }
  std::string fresh;
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (n >= 4 * kHuge) {
    s = std::string();  // give the old buffer back first
    fresh.reserve(n);
    const auto begin = reinterpret_cast<std::uintptr_t>(fresh.data());
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + n) & ~(kHuge - 1);
    // Only advice: if it is refused, the buffer still works with small pages.
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
  fresh.resize(n);
  s = std::move(fresh);
}

}  // namespace tessera
