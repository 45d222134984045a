/*
 * Turns a change event into one line of JSON and back, and builds the activity event from an old
 * and a new span. The encoder writes its fields piece by piece in a fixed order and throws on an
 * event it cannot send; the decoder takes them in any order and answers bad text with nothing.
 * Both hold to the same size cap and refuse an empty branch.
 */
#include "ChangeEvent.h"

#include "JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vor::wire {

using nlohmann::json;

namespace {

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string encodeChangeEvent(const ChangeEvent& event) {
    if (event.branch.empty()) throw std::invalid_argument("a change event names its branch");
    std::string out = R"({"kind":)";
    out += event.kind == ChangeEvent::Kind::Import ? R"("import")" : R"("activity")";
    out += R"(,"branch":)";
    detail::appendJsonString(out, event.branch);
    // An import carries its kind and branch alone: operator, task, activity or period set on such
    // an event are dropped and do not survive a round trip.
    if (event.kind == ChangeEvent::Kind::Activity) {
        out += R"(,"operator":)";
        detail::appendJsonString(out, event.operatorCode);
        out += R"(,"task":)";
        detail::appendJsonString(out, event.task);
        out += R"(,"activity":)";
        detail::appendJsonString(out, event.activity);
        out += R"(,"start":)";
        detail::appendJsonNumber(out, event.start);
        out += R"(,"end":)";
        detail::appendJsonNumber(out, event.end);
    }
    out += '}';
    // Measured on the finished text, since escaping lengthens it: a control character such as 0x01
    // takes six bytes.
    if (out.size() > kMaxChangeEventBytes) throw std::invalid_argument("a change event too long to send");
    return out;
}

std::optional<ChangeEvent> decodeChangeEvent(std::string_view text) {
    if (text.size() > kMaxChangeEventBytes) return std::nullopt;
    // Nothing of ours nests: what does is left out while parsing, never built (the size cap
    // bounds the cost).
    const json value = json::parse(text, [](int depth, json::parse_event_t, json&) { return depth <= 1; }, false);
    // Parsing runs with exceptions off, so malformed text gives a discarded value, which is no
    // object and ends here too.
    if (!value.is_object()) return std::nullopt;
    const auto text_of = [&](const char* name) -> std::optional<std::string> {
        const auto it = value.find(name);
        if (it == value.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto number_of = [&](const char* name) -> std::optional<double> {
        const auto it = value.find(name);
        // Whole numbers count as well, so a start of 45000 without a decimal point is read as
        // 45000.0.
        if (it == value.end() || !it->is_number()) return std::nullopt;
        const double d = it->get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    };
    const auto kind = text_of("kind");
    const auto branch = text_of("branch");
    if (!kind || !branch || branch->empty()) return std::nullopt;
    ChangeEvent event;
    event.branch = *branch;
    if (*kind == "import") {
        event.kind = ChangeEvent::Kind::Import;
        return event;
    }
    if (*kind != "activity") return std::nullopt;
    const auto op = text_of("operator");
    const auto task = text_of("task");
    const auto activity = text_of("activity");
    const auto start = number_of("start");
    const auto end = number_of("end");
    // A period of no length, with start equal to end, is accepted.
    if (!op || !task || !activity || !start || !end || *end < *start) return std::nullopt;
    event.operatorCode = *op;
    event.task = *task;
    event.activity = *activity;
    event.start = *start;
    event.end = *end;
    return event;
}

ChangeEvent activityChanged(std::string branch, std::string operatorCode, std::string task, std::string activity,
                            double oldStart, double oldEnd, double newStart, double newEnd) {
    // The kind keeps its default, Activity.
    ChangeEvent event;
    event.branch = std::move(branch);
    event.operatorCode = trimmedRight(std::move(operatorCode));
    event.task = trimmedRight(std::move(task));
    event.activity = trimmedRight(std::move(activity));
    // Taking all four bounds gives the union whichever way the activity moved: from [10, 12] to
    // [11, 15] the period is 10 to 15. When the spans lie apart, the gap between them is included.
    event.start = std::min({oldStart, oldEnd, newStart, newEnd});
    event.end = std::max({oldStart, oldEnd, newStart, newEnd});
    return event;
}

}  // namespace vor::wire
