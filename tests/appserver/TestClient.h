// A blocking HTTP/1.1 client over a plain socket, for tests: every receive has a deadline of its
// own (SO_RCVTIMEO), so a server that stalls fails the test instead of hanging it.
#pragma once

#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vor::testing {

struct HttpAnswer {
    int status = 0;
    std::string body;
    // What the response itself announces through its HTTP version and Connection header; the
    // socket is not checked.
    bool keepAlive = false;
};

// Owns one socket from construction to destruction, hence no copies: two owners would close the
// same descriptor. Bytes received beyond one response stay in m_pending for the next read().
class TestConnection {
public:
    // from: the loopback address to connect from (127.0.0.2 is another client's address); empty: any.
    explicit TestConnection(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                            const char* from = nullptr) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) throw std::runtime_error("socket failed");
        // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 and 500000. A timeout
        // of 0 would mean no deadline at all.
        timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // Without this, small sends could be held back until earlier ones are acknowledged, and a
        // request sent byte by byte would not leave that way.
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (from != nullptr) {
            // The port stays 0, so the system picks a free one and only the address is fixed.
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            // A constructor that throws gets no destructor call, so the descriptor is closed by
            // hand here and after a failed connect.
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(m_fd);
                throw std::runtime_error("bind failed");
            }
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            throw std::runtime_error("connect failed");
        }
    }
    ~TestConnection() { ::close(m_fd); }
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    // Sends all bytes; false when the server has closed the connection.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would end the test process. One send may take only part of the bytes.
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The next response, or nullopt when the server closed without one. Throws on a receive timeout.
    std::optional<HttpAnswer> read() {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        // Allows 1 GiB, since Beast's default limit would reject the very large answers some tests
        // ask for.
        parser.body_limit(1u << 30);
        // Lets one put() go on from the header into the body.
        parser.eager(true);
        for (;;) {
            if (!m_pending.empty()) {
                boost::beast::error_code ec;
                const std::size_t used = parser.put(boost::asio::buffer(m_pending), ec);
                m_pending.erase(0, used);
                // need_more only means the message is incomplete: the unused bytes stay in
                // m_pending and are parsed again once more have arrived.
                if (ec && ec != http::error::need_more) throw std::runtime_error("bad HTTP from server: " + ec.message());
                if (parser.is_done()) break;
                if (used > 0 && !ec) continue;
            }
            char chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == ECONNRESET) return std::nullopt;
            if (n < 0) throw std::runtime_error("no answer from the server in time");
            if (n == 0) {
                // A close before the first byte is no answer. After that, put_eof() completes a
                // body that is delimited by the close, while a truncated one gives nullopt.
                if (!parser.got_some()) return std::nullopt;
                boost::beast::error_code ec;
                parser.put_eof(ec);
                if (!ec && parser.is_done()) break;
                return std::nullopt;
            }
            m_pending.append(chunk, static_cast<std::size_t>(n));
        }
        auto message = parser.release();
        return HttpAnswer{static_cast<int>(message.result_int()), std::move(message.body()), message.keep_alive()};
    }

    // True when the server closes the connection (without sending anything more) before the timeout.
    bool closedByServer() {
        // Reads the socket directly and ignores m_pending. A byte that does arrive is consumed and
        // gives false, as does a timeout, so read any expected answer first.
        char c;
        const ssize_t n = ::recv(m_fd, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Takes the next response as its own, so an answer still outstanding from an earlier send()
    // must be read before this.
    HttpAnswer call(std::string_view method, std::string_view target, std::string_view body = {}) {
        if (!send(request(method, target, body))) throw std::runtime_error("the server closed the connection");
        auto answer = read();
        if (!answer) throw std::runtime_error("the server closed the connection without answering");
        return *answer;
    }
    HttpAnswer post(std::string_view body) { return call("POST", "/VOR00220.rdmPlanilhaOcup", body); }

    // Only POST declares a length; a body given with another method would be taken for the start
    // of the next request.
    static std::string request(std::string_view method, std::string_view target, std::string_view body) {
        std::string r;
        r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        if (method == "POST") {
            r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        }
        r += "\r\n";
        r.append(body);
        return r;
    }

private:
    int m_fd = -1;
    std::string m_pending;
};

}  // namespace vor::testing
