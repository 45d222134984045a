// A desktop's side of GET /events over a plain socket, for the server's tests: the answer's
// status, then the events' data one by one, each wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace vor::feed_test {

class EventStream {
public:
    // Opens GET /events at port with token (empty: none) and extra header lines ("Name: value\r\n").
    EventStream(std::uint16_t port, const std::string& token, const std::string& extra = "Accept: text/event-stream\r\n") {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            throw std::runtime_error("connect failed");
        }
        std::string r = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
        if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
        r += "\r\n";
        (void)::send(m_fd, r.data(), r.size(), MSG_NOSIGNAL);
    }
    ~EventStream() { ::close(m_fd); }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The answer's status code (0 when none came in time); reads the head.
    int status(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (m_status) return m_status;
        const auto end = m_buffer.find("\r\n\r\n");
        if (end == std::string::npos && !fill(timeout, "\r\n\r\n")) return 0;
        const auto head = m_buffer.find("\r\n\r\n");
        if (head == std::string::npos || m_buffer.rfind("HTTP/1.1 ", 0) != 0) return 0;
        m_status = std::stoi(m_buffer.substr(9, 3));
        m_head = m_buffer.substr(0, head + 4);
        m_buffer.erase(0, head + 4);
        return m_status;
    }
    [[nodiscard]] const std::string& head() const { return m_head; }

    // The data of the next event (comments skipped), or nothing when the stream ended or none
    // came within timeout.
    std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (status(timeout) != 200) return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto end = m_buffer.find("\n\n");
            if (end != std::string::npos) {
                std::string block = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                if (block.rfind("data: ", 0) == 0) return block.substr(6);
                continue;  // a comment
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !fill(left, "\n\n")) return std::nullopt;
        }
    }
    // True when the server ends the stream within timeout (whatever it sent before).
    bool endedWithin(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!m_closed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            (void)fill(left, "\x01never");
        }
        return true;
    }

private:
    // Reads until marker is in the buffer, the peer closes, or timeout.
    bool fill(std::chrono::milliseconds timeout, const std::string& marker) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (m_buffer.find(marker) == std::string::npos) {
            if (m_closed) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_closed = true;
                return false;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    int m_fd = -1;
    int m_status = 0;
    bool m_closed = false;
    std::string m_head;
    std::string m_buffer;
};

}  // namespace vor::feed_test
