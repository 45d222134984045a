// A load driver of keep-alive HTTP/1.1 clients (Beast, asynchronous), each sending its next
// request as soon as its answer is in, for a fixed time. Counts calls and keeps every latency.
// A client sends the same request again, or whatever its CallSource hands it next.
#pragma once

#include "Measure.h"

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cassert>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vor::bench {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct LoadResult {
    double seconds = 0;
    std::size_t calls = 0;
    std::size_t failures = 0;
    std::vector<double> latencies;  // seconds, sorted
    [[nodiscard]] double callsPerSecond() const { return static_cast<double>(calls) / seconds; }
};

// What one client sends and how it judges each answer. Each client has a source of its own and
// calls it from its strand only, so a source needs no locking.
class CallSource {
public:
    virtual ~CallSource() = default;
    // The next request; it must stay valid until the next call of next().
    [[nodiscard]] virtual const http::request<http::string_body>& next() = 0;
    // Told of every answer to the request last handed out, with its latency in seconds; returns
    // whether the call succeeded. By default a call succeeded when it was answered 200.
    [[nodiscard]] virtual bool answered(const http::response<http::string_body>& response, double /*seconds*/) {
        return response.result() == http::status::ok;
    }
    // Told when the request last handed out got no answer (connection refused or lost, or no
    // answer within the call timeout); the client stops after it.
    virtual void lost(const beast::error_code& /*error*/) {}
};

// The same request every time.
class SameCall final : public CallSource {
public:
    explicit SameCall(http::request<http::string_body> request) : m_request(std::move(request)) {}
    [[nodiscard]] const http::request<http::string_body>& next() override { return m_request; }

private:
    http::request<http::string_body> m_request;
};

class LoadClient : public std::enable_shared_from_this<LoadClient> {
public:
    // A client that sends what source hands it until end; a call with no answer within
    // callTimeout counts as failed and ends the client.
    LoadClient(net::io_context& ioc, std::shared_ptr<CallSource> source, Clock::time_point end,
               std::chrono::milliseconds callTimeout = std::chrono::seconds(10))
        : m_stream(net::make_strand(ioc)), m_source(std::move(source)), m_end(end), m_callTimeout(callTimeout) {
        assert(m_source);
    }
    LoadClient(net::io_context& ioc, http::request<http::string_body> request, Clock::time_point end)
        : LoadClient(ioc, std::make_shared<SameCall>(std::move(request)), end) {}

    void start(const tcp::endpoint& endpoint) {
        m_stream.expires_after(m_callTimeout);
        m_stream.async_connect(endpoint, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->fail(ec);
            self->m_stream.socket().set_option(tcp::no_delay(true));
            self->send();
        });
    }

    std::vector<double> latencies;
    std::size_t failures = 0;

private:
    void send() {
        m_started = Clock::now();
        m_stream.expires_after(m_callTimeout);
        http::async_write(m_stream, m_source->next(), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->fail(ec);
            self->m_response = {};
            http::async_read(self->m_stream, self->m_buffer, self->m_response,
                             [self](beast::error_code e, std::size_t) { self->onRead(e); });
        });
    }
    void onRead(beast::error_code ec) {
        if (ec) return fail(ec);
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - m_started).count();
        latencies.push_back(seconds);
        if (!m_source->answered(m_response, seconds)) ++failures;
        if (now < m_end && m_response.keep_alive()) return send();
        // An answer that closes the connection ends the client: its next call would fail anyway.
        if (now < m_end) ++failures;
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
    void fail(const beast::error_code& ec) {
        ++failures;
        m_source->lost(ec);
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::shared_ptr<CallSource> m_source;
    http::response<http::string_body> m_response;
    Clock::time_point m_end;
    std::chrono::milliseconds m_callTimeout;
    Clock::time_point m_started;
};

// Runs one keep-alive client per source against endpoint for seconds, on threads client threads.
// Returns when every client has stopped: at most one call timeout after seconds.
inline LoadResult runLoad(const tcp::endpoint& endpoint, const std::vector<std::shared_ptr<CallSource>>& sources,
                          double seconds, int threads,
                          std::chrono::milliseconds callTimeout = std::chrono::seconds(10)) {
    assert(threads > 0);
    net::io_context ioc;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::shared_ptr<LoadClient>> all;
    for (const auto& source : sources) {
        all.push_back(std::make_shared<LoadClient>(ioc, source, end, callTimeout));
        all.back()->start(endpoint);
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
    for (auto& t : pool) t.join();
    LoadResult r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& c : all) {
        r.calls += c->latencies.size();
        r.failures += c->failures;
        r.latencies.insert(r.latencies.end(), c->latencies.begin(), c->latencies.end());
    }
    std::sort(r.latencies.begin(), r.latencies.end());
    return r;
}

// Runs clients keep-alive connections, all sending request, against endpoint for seconds.
inline LoadResult runLoad(const tcp::endpoint& endpoint, const http::request<http::string_body>& request, int clients,
                          double seconds, int threads) {
    std::vector<std::shared_ptr<CallSource>> sources;
    for (int i = 0; i < clients; ++i) sources.push_back(std::make_shared<SameCall>(request));
    return runLoad(endpoint, sources, seconds, threads);
}

}  // namespace vor::bench
