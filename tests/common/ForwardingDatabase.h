// A test's database in front of the real one: every call goes to the real database unless the
// test's subclass overrides it, so a stand-in states only what it changes.
#pragma once

#include "appserver/db/Database.h"

#include <memory>
#include <string>
#include <utility>

namespace vor::test {

class ForwardingDatabase : public db::Database {
public:
    explicit ForwardingDatabase(std::shared_ptr<db::Database> real) : m_real(std::move(real)) {}

    wire::Packet horaServidor() override { return m_real->horaServidor(); }
    wire::Packet resp(const std::string& branch) override { return m_real->resp(branch); }
    wire::Packet atividade(const std::string& branch, const std::string& op, const db::Situations& s, double start,
                           double end) override {
        return m_real->atividade(branch, op, s, start, end);
    }
    wire::Packet diasAtividade(const std::string& branch, const std::string& op, double start, double end) override {
        return m_real->diasAtividade(branch, op, start, end);
    }
    wire::Packet ativiGeral(const std::string& branch, const std::string& op, const db::Situations& s) override {
        return m_real->ativiGeral(branch, op, s);
    }
    wire::Packet respFiltro(const std::string& branch, const std::string& jobs, const std::string& teams,
                            const std::string& depts, db::TeamMatch match) override {
        return m_real->respFiltro(branch, jobs, teams, depts, match);
    }
    wire::Packet lookup(db::Lookup which) override { return m_real->lookup(which); }
    void ping() override { m_real->ping(); }
    db::ActivityStore* activities() override { return m_real->activities(); }

protected:
    // The answer of GetHoraServidor for a server whose clock stands at time.
    [[nodiscard]] static wire::Packet serverTime(double time) {
        wire::Packet p({{"SYSDATE", wire::FieldKind::DateTime, 0}});
        p.appendNumber(time);
        p.endRow();
        return p;
    }

private:
    std::shared_ptr<db::Database> m_real;
};

}  // namespace vor::test
