#include "Redact.h"

#include <regex>

namespace vor::wire {

std::string redactUrl(const std::string& url) {
    static const std::regex userinfo(R"(^([A-Za-z][A-Za-z0-9+.-]*://[^:/@]*):[^/]*@)");
    static const std::regex keyword(R"((password=)[^&\s]*)");
    return std::regex_replace(std::regex_replace(url, userinfo, "$1:***@"), keyword, "$1***");
}

}  // namespace vor::wire
