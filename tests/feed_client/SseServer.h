// A stand-in for the server's change feed, on a loopback port: each connection's request head is
// kept, and the test decides what the connection gets (a status, frames, silence, a close).
#pragma once

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vor::test {

class SseServer {
public:
    // What one connection gets: the head's status, then the frames, then (close) the end.
    struct Script {
        int status = 200;
        std::vector<std::string> frames;
        bool close = false;       // closes after the frames; otherwise stays open and silent
    };

    SseServer() : m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~SseServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        boost::system::error_code ec;
        {
            // A blocking accept is not ended by closing the acceptor: one last connection ends it.
            boost::asio::io_context io;
            Socket wake(io);
            wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port())}, ec);
            if (m_thread.joinable()) m_thread.join();
        }
        m_acceptor.close(ec);
        {
            std::lock_guard lock(m_mutex);
            for (auto& s : m_open) s->close(ec);
        }
        m_changed.notify_all();
        for (auto& t : m_connections) t.join();
    }
    [[nodiscard]] int port() const { return m_acceptor.local_endpoint().port(); }

    // The script for the next connection that has none (connections without one stay silent
    // after a 200 head).
    void next(Script script) {
        std::lock_guard lock(m_mutex);
        m_scripts.push_back(std::move(script));
    }
    // Sends frame on every connection that is open now.
    void broadcast(const std::string& frame) {
        std::lock_guard lock(m_mutex);
        for (auto& s : m_open) {
            boost::system::error_code ec;
            boost::asio::write(*s, boost::asio::buffer(frame), ec);
        }
    }
    // Closes every open connection.
    void dropAll() {
        std::lock_guard lock(m_mutex);
        for (auto& s : m_open) {
            boost::system::error_code ec;
            s->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
            s->close(ec);
        }
        m_open.clear();
    }
    // The request heads received so far.
    [[nodiscard]] std::vector<std::string> heads() {
        std::lock_guard lock(m_mutex);
        return m_heads;
    }
    // Waits until count requests arrived; false after timeout.
    bool waitRequests(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_heads.size() >= count; });
    }

private:
    using Socket = boost::asio::ip::tcp::socket;
    void acceptLoop() {
        for (;;) {
            auto socket = std::make_shared<Socket>(m_io);
            boost::system::error_code ec;
            m_acceptor.accept(*socket, ec);
            if (ec) return;
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            m_connections.emplace_back([this, socket] { serve(socket); });
        }
    }
    void serve(const std::shared_ptr<Socket>& socket) {
        boost::asio::streambuf buffer;
        boost::system::error_code ec;
        boost::asio::read_until(*socket, buffer, "\r\n\r\n", ec);
        if (ec) return;
        std::string head(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
        Script script;
        {
            std::lock_guard lock(m_mutex);
            m_heads.push_back(head);
            if (!m_scripts.empty()) {
                script = m_scripts.front();
                m_scripts.pop_front();
            }
        }
        m_changed.notify_all();
        std::string reply = "HTTP/1.1 " + std::to_string(script.status) + (script.status == 200 ? " OK" : " No") + "\r\n";
        if (script.status == 200) reply += "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n";
        else reply += "Content-Length: 0\r\n\r\n";
        for (const auto& f : script.frames) reply += f;
        boost::asio::write(*socket, boost::asio::buffer(reply), ec);
        if (script.close || script.status != 200) {
            socket->shutdown(Socket::shutdown_both, ec);
            socket->close(ec);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_open.push_back(socket);
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::deque<Script> m_scripts;
    std::vector<std::string> m_heads;
    std::vector<std::shared_ptr<Socket>> m_open;
    std::vector<std::thread> m_connections;
    std::thread m_thread;
};

}  // namespace vor::test
