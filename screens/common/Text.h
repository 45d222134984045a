// Texts between the screens' Qt strings and the wire, which carries UTF-8.
#pragma once

#include <QString>
#include <string>

namespace vor::screens {

// text as the wire carries it.
[[nodiscard]] inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace vor::screens
