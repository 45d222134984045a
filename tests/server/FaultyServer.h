// A server that answers the object check properly and then misbehaves on calls in a chosen way,
// on a loopback port, until the object is destroyed.
#pragma once

#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace vor::test {

enum class Fault { CloseWithoutAnswer, CloseMidAnswer, NotHttp, GarbageBody, WrongId, Stall, Http500 };

class FaultyServer {
public:
    explicit FaultyServer(Fault fault) : m_fault(fault), m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        m_thread = std::thread([this] { run(); });
    }
    ~FaultyServer() {
        m_stop = true;
        if (int fd = m_clientFd.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket poke(m_io);
        poke.connect(m_acceptor.local_endpoint(), ec);
        m_thread.join();
    }
    [[nodiscard]] int port() const { return m_acceptor.local_endpoint().port(); }

private:
    void run() {
        namespace http = boost::beast::http;
        while (!m_stop) {
            boost::asio::ip::tcp::socket socket(m_io);
            boost::system::error_code ec;
            m_acceptor.accept(socket, ec);
            if (ec || m_stop) break;
            m_clientFd = socket.native_handle();
            boost::beast::flat_buffer buffer;
            for (;;) {
                http::request<http::string_body> req;
                http::read(socket, buffer, req, ec);
                if (ec) break;
                if (req.method() == http::verb::get) {
                    http::response<http::string_body> res{http::status::ok, 11};
                    res.keep_alive(true);
                    res.body() = R"({"object":"VOR00220.rdmPlanilhaOcup","methods":[]})";
                    res.prepare_payload();
                    http::write(socket, res, ec);
                    continue;
                }
                if (!answerCall(socket)) break;
            }
            m_clientFd = -1;
        }
    }

    // Misbehaves on one call; returns whether the connection stays open.
    bool answerCall(boost::asio::ip::tcp::socket& socket) {
        namespace http = boost::beast::http;
        boost::system::error_code ec;
        const std::string good =
            R"({"jsonrpc":"2.0","id":ID,"result":{"status":"ok","packet":{"fields":[{"name":"SYSDATE","type":"datetime"}],"rows":[[45361.5]]}}})";
        switch (m_fault) {
            case Fault::CloseWithoutAnswer: return false;
            case Fault::CloseMidAnswer:
                boost::asio::write(socket, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"jsonrpc\"")), ec);
                return false;
            case Fault::NotHttp:
                boost::asio::write(socket, boost::asio::buffer(std::string("\x01\x02garbage\r\n\r\n")), ec);
                return false;
            case Fault::Stall:
                for (int i = 0; i < 50 && !m_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return false;
            case Fault::GarbageBody:
            case Fault::WrongId:
            case Fault::Http500: {
                http::response<http::string_body> res{m_fault == Fault::Http500 ? http::status::internal_server_error : http::status::ok, 11};
                res.keep_alive(true);
                if (m_fault == Fault::GarbageBody) res.body() = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"status\":\"ok\",\"packet\":[[[";
                else if (m_fault == Fault::WrongId) res.body() = std::string(good).replace(good.find("ID"), 2, "999999");
                else res.body() = "oops";
                res.prepare_payload();
                http::write(socket, res, ec);
                return !ec;
            }
        }
        return false;
    }

    Fault m_fault;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clientFd{-1};
};

}  // namespace vor::test
