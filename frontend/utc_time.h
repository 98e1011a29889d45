#pragma once
#include <string>

namespace quillmate {

// Now, in UTC, ISO 8601 to the second ("2026-12-16T11:05:46Z").
std::string utcNow();

}  // namespace quillmate
