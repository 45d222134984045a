// A load driver of keep-alive HTTP/1.1 clients (Beast, asynchronous), each sending the same
// request again as soon as its answer is in, for a fixed time. Counts calls and keeps every
// latency.
#pragma once

#include "Measure.h"

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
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

class LoadClient : public std::enable_shared_from_this<LoadClient> {
public:
    LoadClient(net::io_context& ioc, http::request<http::string_body> request, Clock::time_point end)
        : m_stream(net::make_strand(ioc)), m_request(std::move(request)), m_end(end) {}

    void start(const tcp::endpoint& endpoint) {
        m_stream.async_connect(endpoint, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->fail();
            self->m_stream.socket().set_option(tcp::no_delay(true));
            self->send();
        });
    }

    std::vector<double> latencies;
    std::size_t failures = 0;

private:
    void send() {
        m_started = Clock::now();
        http::async_write(m_stream, m_request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->fail();
            self->m_response = {};
            http::async_read(self->m_stream, self->m_buffer, self->m_response,
                             [self](beast::error_code e, std::size_t) { self->onRead(e); });
        });
    }
    void onRead(beast::error_code ec) {
        if (ec) return fail();
        const auto now = Clock::now();
        latencies.push_back(std::chrono::duration<double>(now - m_started).count());
        if (m_response.result() != http::status::ok) ++failures;
        if (now < m_end) return send();
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
    void fail() { ++failures; }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    http::response<http::string_body> m_response;
    Clock::time_point m_end;
    Clock::time_point m_started;
};

// Runs clients keep-alive connections against endpoint for seconds, on threads client threads.
inline LoadResult runLoad(const tcp::endpoint& endpoint, const http::request<http::string_body>& request, int clients,
                          double seconds, int threads) {
    net::io_context ioc;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::shared_ptr<LoadClient>> all;
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_shared<LoadClient>(ioc, request, end));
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

}  // namespace vor::bench
