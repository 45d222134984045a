// Database URLs carry passwords (postgresql://user:secret@host/db, or password=secret): every
// message and log line that names a database uses this form of the URL instead.
#pragma once

#include <string>

namespace vor::wire {

// The URL with any password replaced by ***; other text is unchanged.
[[nodiscard]] std::string redactUrl(const std::string& url);

}  // namespace vor::wire
