/*
 * Counts calls, sign-ins and refused requests in memory and writes them out as Prometheus text.
 * The recording methods and render take the same mutex, so threads may record while another
 * renders, and a rendered page never shows a call counted but not yet timed. Totals only grow
 * here, and render resets nothing, so rates are left to the reader of the page. Gauges and
 * counters kept elsewhere reach render as arguments.
 */
#include "Metrics.h"

#include <cstdio>

namespace vor::appserver::serve {

namespace {

// A label value as the format wants it: backslash, quote and newline escaped.
std::string label(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        // A raw newline would end the sample line in the middle of a label, so it becomes a
        // backslash and the letter n, and the plain append below is skipped.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// Nine significant digits, without trailing zeros: 0.250 gives 0.25 and 1234567890.5 gives
// 1.23456789e+09. The longest result fits well inside the 32 bytes.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Folds HTTP statuses into a few label values. A status without a case of its own, 400 or 500
// alike, counts as bad_request.
const char* signInResult(int status) {
    switch (status) {
        case 200: return "ok";
        case 401: return "refused";
        case 429: return "locked";
        case 503: return "unavailable";
        default: return "bad_request";
    }
}

}  // namespace

void Metrics::call(std::string_view object, std::string_view method, std::string_view outcome, double seconds) {
    std::lock_guard lock(m_mutex);
    // Looked up by views first: the keys are made only the first time a method is seen, not on
    // every call under the lock.
    auto count = m_calls.find(std::make_tuple(object, method, outcome));
    if (count == m_calls.end())
        count = m_calls.emplace(std::make_tuple(std::string(object), std::string(method), std::string(outcome)), 0).first;
    ++count->second;
    // Latency is kept per object and method without the outcome, so failed calls weigh in the same
    // histogram as successful ones.
    auto latency = m_latency.find(std::make_tuple(object, method));
    if (latency == m_latency.end())
        latency = m_latency.emplace(std::make_tuple(std::string(object), std::string(method)), Histogram{}).first;
    Histogram& h = latency->second;
    // Buckets are cumulative as stored: a call raises each bucket whose bound is at or above its
    // time, not just the nearest. render therefore prints them as they are; adding them up there
    // would count calls twice.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++h.buckets[i];
    ++h.count;
    h.sum += seconds;
}

// Keeps the raw status; render turns it into a result name.
void Metrics::signIn(int status) {
    std::lock_guard lock(m_mutex);
    ++m_signIns[status];
}

void Metrics::refusal(int status) {
    std::lock_guard lock(m_mutex);
    ++m_refusals[status];
}

std::string Metrics::render(int schemaVersion, int openConnections, std::size_t openStreams, std::uint64_t poolWaits,
                            std::uint64_t databaseErrors) const {
    std::string out;
    out += "# HELP vorserver_build_info The program's version and the database schema version it needs.\n"
           "# TYPE vorserver_build_info gauge\n"
           "vorserver_build_info{version=\"" VOR_VERSION "\",schema=\"" + std::to_string(schemaVersion) + "\"} 1\n";
    // Held until the return, so recording calls wait while the text is built. The build line above
    // needs only arguments and stays outside.
    std::lock_guard lock(m_mutex);
    out += "# HELP vorserver_calls_total Calls answered, by server object, method and outcome.\n"
           "# TYPE vorserver_calls_total counter\n";
    for (const auto& [key, n] : m_calls)
        out += "vorserver_calls_total{object=\"" + label(std::get<0>(key)) + "\",method=\"" + label(std::get<1>(key)) +
               "\",outcome=\"" + label(std::get<2>(key)) + "\"} " + std::to_string(n) + "\n";
    out += "# HELP vorserver_call_duration_seconds Time from a call's arrival to its answer.\n"
           "# TYPE vorserver_call_duration_seconds histogram\n";
    for (const auto& [key, h] : m_latency) {
        const std::string labels = "object=\"" + label(std::get<0>(key)) + "\",method=\"" + label(std::get<1>(key)) + "\"";
        for (std::size_t i = 0; i < kBuckets.size(); ++i)
            out += "vorserver_call_duration_seconds_bucket{" + labels + ",le=\"" + number(kBuckets[i]) + "\"} " +
                   std::to_string(h.buckets[i]) + "\n";
        // A call slower than the last bound is in no stored bucket, so the +Inf bucket takes the
        // total count.
        out += "vorserver_call_duration_seconds_bucket{" + labels + ",le=\"+Inf\"} " + std::to_string(h.count) + "\n";
        out += "vorserver_call_duration_seconds_sum{" + labels + "} " + number(h.sum) + "\n";
        out += "vorserver_call_duration_seconds_count{" + labels + "} " + std::to_string(h.count) + "\n";
    }
    out += "# HELP vorserver_sign_ins_total Sign-ins, by result.\n# TYPE vorserver_sign_ins_total counter\n";
    // Statuses that share a name are summed first, since a series may appear only once: three 400s
    // and two 500s give one bad_request line of 5.
    std::map<std::string, std::uint64_t> results;
    for (const auto& [status, n] : m_signIns) results[signInResult(status)] += n;
    for (const auto& [result, n] : results)
        out += "vorserver_sign_ins_total{result=\"" + result + "\"} " + std::to_string(n) + "\n";
    out += "# HELP vorserver_refusals_total Requests refused before they ran, by HTTP status.\n"
           "# TYPE vorserver_refusals_total counter\n";
    for (const auto& [status, n] : m_refusals)
        out += "vorserver_refusals_total{status=\"" + std::to_string(status) + "\"} " + std::to_string(n) + "\n";
    out += "# HELP vorserver_open_connections Client connections open now.\n# TYPE vorserver_open_connections gauge\n"
           "vorserver_open_connections " + std::to_string(openConnections) + "\n";
    out += "# HELP vorserver_open_streams Change-feed event streams open now.\n# TYPE vorserver_open_streams gauge\n"
           "vorserver_open_streams " + std::to_string(openStreams) + "\n";
    out += "# HELP vorserver_pool_waits_total Calls that waited for a database connection to come free.\n"
           "# TYPE vorserver_pool_waits_total counter\nvorserver_pool_waits_total " + std::to_string(poolWaits) + "\n";
    out += "# HELP vorserver_database_errors_total Calls that the database failed (unavailable, refused, timed out).\n"
           "# TYPE vorserver_database_errors_total counter\nvorserver_database_errors_total " +
           std::to_string(databaseErrors) + "\n";
    return out;
}

}  // namespace vor::appserver::serve
