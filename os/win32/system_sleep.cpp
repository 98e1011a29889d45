#include "os/system_sleep.h"

#include <windows.h>

#include <algorithm>

namespace quillmate {

void sleepFor(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) return;
    // Rounded up, so a sub-millisecond wait still yields; kept below INFINITE.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    Sleep(static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1)));
}

}  // namespace quillmate
