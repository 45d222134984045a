/*
 * Gives the screens plain functions in place of the host object. The host wrappers call host()
 * each time and keep neither it nor its answers. CheckResultServ and MensErro turn failures into
 * exceptions, and the remaining functions only shape text and hold no state that changes.
 */
#include "Services.h"

#include "DateTime.h"
#include "Host.h"
#include "ServerFailures.h"

#include <array>

namespace vor::fw {

QString FiliProc() { return host().FiliProc(); }
QString WebURL() { return host().WebURL(); }
int WebPort() { return host().WebPort(); }
std::uint8_t ModuloAtiv() { return host().ModuloAtiv(); }
void LoadBPL(const QString& name, const QVariantList& params) { host().LoadBPL(name, params); }
void ActiveShowAvi(QWidget* mainForm, int kind) { host().ActiveShowAvi(mainForm, kind); }
void DeactiveShowAvi() { host().DeactiveShowAvi(); }

// result is taken by value so that the packet can be moved out of it instead of copied.
wire::Packet CheckResultServ(wire::Response result, bool /*flag*/, int /*number*/) {
    if (auto* ok = std::get_if<wire::OkResult>(&result)) return std::move(ok->packet);
    if (auto* failed = std::get_if<wire::FailedResult>(&result)) throw EServerError(failureText(*failed));
    throw EServerError(failureText(std::get<wire::RpcError>(result)));
}

void MensErro(const QString& text, bool abort) {
    host().showError(text);
    if (abort) throw EAbort();
}

bool EmptyString(const QString& text) noexcept { return text.isEmpty(); }

QString Ajusta(const QString& text, int width) {
    // Needed for negative widths: QString::left with a negative count would return the whole text.
    if (width <= 0) return {};
    // With width 5, "abcdefg" becomes "abcde" and "ab" gets three blanks.
    if (text.size() >= width) return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString NomeMes(double date) {
    static const std::array<const char*, 12> names = {"Janeiro", "Fevereiro", "Março",    "Abril",
                                                      "Maio",    "Junho",     "Julho",    "Agosto",
                                                      "Setembro", "Outubro",  "Novembro", "Dezembro"};
    const QDate d = toQDate(date);
    // An invalid date has month 0, which would index before the table, so it gives the empty text
    // instead.
    return d.isValid() ? QString::fromUtf8(names[static_cast<std::size_t>(d.month() - 1)]) : QString();
}

QString NomeDia(double date) {
    // Starts on Monday because QDate::dayOfWeek counts Monday as 1 and Sunday as 7, so Sunday
    // reads index 6.
    static const std::array<const char*, 7> names = {"Segunda", "Terça", "Quarta", "Quinta",
                                                     "Sexta",   "Sábado", "Domingo"};
    const QDate d = toQDate(date);
    return d.isValid() ? QString::fromUtf8(names[static_cast<std::size_t>(d.dayOfWeek() - 1)]) : QString();
}

bool PesquisaLista(TDataSource& source, const QString& keyField, const QString& caption, bool flag,
                   QString& selection) {
    return host().PesquisaLista(source, keyField, caption, flag, selection);
}

}  // namespace vor::fw
