// A database double with fixed rows, for tests of the network side that must not depend on the
// demo data: every method returns a small packet of the record layout it serves.
#pragma once

#include "appserver/db/Database.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vor::testing {

class FakeDatabase : public db::Database {
public:
    // Runs before every method; a test makes it throw or block.
    std::function<void(const char* method)> before;
    // Rows that GetDiasAtividade answers with, each of some 200 bytes.
    std::size_t diasRows = 0;

    wire::Packet horaServidor() override {
        call("GetHoraServidor");
        wire::Packet p({{"SYSDATE", wire::FieldKind::DateTime, 0}});
        p.appendNumber(45361.604166666664);  // 10 March 2024 14:30
        p.endRow();
        return p;
    }
    wire::Packet resp(const std::string&) override {
        call("GetResp");
        return respPacket();
    }
    wire::Packet atividade(const std::string&, const std::string&, const db::Situations&, double, double) override {
        call("GetAtividade");
        wire::Packet p({{"NRTAREFA", wire::FieldKind::String, 10}, {"NRPLATIVTARE", wire::FieldKind::String, 5},
                        {"DTINPATIVTAR", wire::FieldKind::DateTime, 0}, {"DTFIPATIVTAR", wire::FieldKind::DateTime, 0},
                        {"IDSITATIVTAR", wire::FieldKind::String, 1}, {"NMFANTCLIE", wire::FieldKind::String, 50}});
        p.appendText("1021");
        p.appendText("1");
        p.appendNumber(45361.333333333336);
        p.appendNumber(45361.5);
        p.appendText("P");
        p.appendText("Padaria Pão Quente");
        p.endRow();
        p.appendText("1022");
        p.appendText("2");
        p.appendNumber(45362.0);
        p.appendNull();
        p.appendText("C");
        p.appendNull();
        p.endRow();
        return p;
    }
    wire::Packet diasAtividade(const std::string&, const std::string&, double, double) override {
        call("GetDiasAtividade");
        wire::Packet p({{"NRPLATIVTARE", wire::FieldKind::String, 5}, {"DTINPATIVTAR", wire::FieldKind::DateTime, 0},
                        {"NMPROCESSO", wire::FieldKind::String, 200}});
        const std::string text(180, 'x');
        for (std::size_t i = 0; i < diasRows; ++i) {
            p.appendText("1");
            p.appendNumber(45361.5);
            p.appendText(text);
            p.endRow();
        }
        return p;
    }
    wire::Packet ativiGeral(const std::string&, const std::string&, const db::Situations&) override {
        call("GetAtiviGeral");
        wire::Packet p({{"DTINPATIVTAR", wire::FieldKind::DateTime, 0}});
        p.appendNumber(45361.0);
        p.endRow();
        return p;
    }
    wire::Packet respFiltro(const std::string&, const std::string&, const std::string&, const std::string&,
                            db::TeamMatch) override {
        call("GetRespFiltroVor");
        return respPacket();
    }
    wire::Packet lookup(db::Lookup) override {
        call("lookup");
        wire::Packet p({{"CDDEPTO", wire::FieldKind::String, 3}, {"NMDEPTO", wire::FieldKind::String, 30}});
        p.appendText("ADM");
        p.appendText("Administração");
        p.endRow();
        return p;
    }
    void ping() override { call("ping"); }

private:
    void call(const char* method) {
        if (before) before(method);
    }
    static wire::Packet respPacket() {
        wire::Packet p({{"IDRESP", wire::FieldKind::String, 1}, {"CDOPERADOR", wire::FieldKind::String, 12},
                        {"NMOPERADOR", wire::FieldKind::String, 40}});
        p.appendText("S");
        p.appendText("000123");
        p.appendText("Ana Beatriz Souza");
        p.endRow();
        p.appendText("S");
        p.appendText("000124");
        p.appendText("João \"Jota\" Lima");
        p.endRow();
        return p;
    }
};

// A gate that holds the threads that reach it until it is opened.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        // Bounded, so a test whose gate is never opened fails instead of hanging.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
    }
    // Blocks until n threads wait at the gate; false after 10 s without them.
    [[nodiscard]] bool awaitWaiting(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting >= n; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

}  // namespace vor::testing
