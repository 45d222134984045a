// The demo data: a fixed cast (branches, departments, teams, job titles, cities, processes)
// and a generated crowd (operators, clients, prospects, projects, tasks, activities) drawn from
// our own pseudo-random generator, so a seed gives the same rows with any compiler and library.
#include "appserver/db/DemoGenerator.h"

#include "appserver/db/Selections.h"
#include "wire/DateTime.h"

#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vor::db {
namespace {

// splitmix64: tiny, fast and fully specified.
class Random {
public:
    // Any seed will do, zero included, because next() adds its constant before it mixes.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // The state moves on by an odd constant and wraps at 64 bits, so it passes through all 2^64
    // values before it repeats. The mixing works on the copy z and does not feed back into the
    // state.
    std::uint64_t next() noexcept {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n), n > 0.
    std::uint64_t below(std::uint64_t n) noexcept {
        // Lemire's multiply-shift: the high half of a 64 x 64-bit product, without division.
        __extension__ using Wide = unsigned __int128;
        // One call to next() per number, with no rejection loop, so the count of draws does not
        // depend on the values drawn. For n = 10, a raw value of 2^63 gives (2^63 * 10) >> 64 = 5.
        return static_cast<std::uint64_t>((static_cast<Wide>(next()) * n) >> 64);
    }
    // Uniform in [lo, hi].
    std::int64_t between(std::int64_t lo, std::int64_t hi) noexcept {
        // Needs lo <= hi and a span that fits in 64 bits. The + 1 makes hi reachable: between(1,
        // 7) takes below(7), which is 0 to 6, and returns 1 to 7.
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }
    // True with probability percent / 100.
    bool chance(int percent) noexcept { return below(100) < static_cast<std::uint64_t>(percent); }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& items) noexcept {
        return items[below(N)];
    }
    // The vector must not be empty: below(0) returns 0, and items[0] would then read past the end.
    // The reference returned lasts only until the vector grows.
    template <class T>
    const T& pick(const std::vector<T>& items) noexcept {
        return items[below(items.size())];
    }

private:
    std::uint64_t m_state = 0;
};

// The views point at string literals, which live as long as the program, so nothing is owned here.
// The rows get std::string copies.
struct Named {
    std::string_view code, name;
};
struct City {
    std::int64_t code;
    std::string_view name, state;
};

// A branch is handled by its index in this table. kOperatorsPerBranch, m_byBranch and the first
// task numbers in addTasks follow the same order and must keep the same length.
constexpr std::array<Named, 3> kBranches = {{
    {"0001", "Matriz São Paulo"}, {"0002", "Filial Campinas"}, {"0003", "Filial Belo Horizonte"}}};
// 41 operators in all. addTasks repeats the running sums 20 and 32 (20 + 12) as literals when it
// chooses a branch, so a change here has to be made there too.
constexpr std::array<int, 3> kOperatorsPerBranch = {20, 12, 9};

constexpr std::array<Named, 8> kDepartments = {{{"ADM", "Administrativo"},
                                                {"COM", "Comercial"},
                                                {"ENG", "Engenharia de Software"},
                                                {"FIN", "Financeiro"},
                                                {"IMP", "Implantação"},
                                                {"PRJ", "Projetos"},
                                                {"QUA", "Qualidade"},
                                                {"SUP", "Suporte Técnico"}}};
// The position of a team is its key into kTeamDepartments and kTeamJobTitles, so the three tables
// must be reordered or extended together.
constexpr std::array<Named, 10> kTeams = {{{"DEV-ERP", "Desenvolvimento ERP"},
                                           {"DEV-WEB", "Desenvolvimento Web"},
                                           {"IMPL-SUL", "Implantação Região Sul"},
                                           {"IMPL-SE", "Implantação Região Sudeste"},
                                           {"SUP-N1", "Suporte Nível 1"},
                                           {"SUP-N2", "Suporte Nível 2"},
                                           {"VENDAS", "Vendas Corporativas"},
                                           {"FISCAL", "Consultoria Fiscal"},
                                           {"QA", "Testes e Qualidade"},
                                           {"PMO", "Escritório de Projetos"}}};
constexpr std::array<Named, 10> kJobTitles = {{{"AN01", "Analista de Sistemas"},
                                               {"AN02", "Analista de Suporte"},
                                               {"CONS", "Consultor de Implantação"},
                                               {"COOR", "Coordenador de Equipe"},
                                               {"DIR", "Diretor Comercial"},
                                               {"EST", "Estagiário"},
                                               {"GER", "Gerente de Projetos"},
                                               {"PROG", "Programador"},
                                               {"TEST", "Analista de Testes"},
                                               {"VEND", "Executivo de Vendas"}}};
// Which departments and job titles belong with a team, so the filters give sensible groups.
constexpr std::array<std::array<std::string_view, 2>, 10> kTeamDepartments = {{{"ENG", "ENG"},
                                                                               {"ENG", "QUA"},
                                                                               {"IMP", "PRJ"},
                                                                               {"IMP", "PRJ"},
                                                                               {"SUP", "SUP"},
                                                                               {"SUP", "ENG"},
                                                                               {"COM", "COM"},
                                                                               {"IMP", "FIN"},
                                                                               {"QUA", "ENG"},
                                                                               {"PRJ", "ADM"}}};
// One of the three entries is drawn evenly, so a title listed twice gets two thirds of the draws:
// in the fifth row AN02 comes up twice as often as EST.
constexpr std::array<std::array<std::string_view, 3>, 10> kTeamJobTitles = {{{"PROG", "AN01", "EST"},
                                                                             {"PROG", "AN01", "TEST"},
                                                                             {"CONS", "GER", "AN01"},
                                                                             {"CONS", "GER", "COOR"},
                                                                             {"AN02", "AN02", "EST"},
                                                                             {"AN02", "AN01", "COOR"},
                                                                             {"VEND", "VEND", "DIR"},
                                                                             {"CONS", "CONS", "AN01"},
                                                                             {"TEST", "TEST", "AN01"},
                                                                             {"GER", "COOR", "GER"}}};

// Companies refer to a city by its code, not by its position. The position still matters to the
// draws: reordering or extending this or another table that is picked from changes the rows a seed
// gives.
constexpr std::array<City, 35> kCities = {{{3550308, "São Paulo", "SP"},
                                           {3509502, "Campinas", "SP"},
                                           {3106200, "Belo Horizonte", "MG"},
                                           {3304557, "Rio de Janeiro", "RJ"},
                                           {4106902, "Curitiba", "PR"},
                                           {4314902, "Porto Alegre", "RS"},
                                           {2927408, "Salvador", "BA"},
                                           {2611606, "Recife", "PE"},
                                           {2304400, "Fortaleza", "CE"},
                                           {5208707, "Goiânia", "GO"},
                                           {4205407, "Florianópolis", "SC"},
                                           {3543402, "Ribeirão Preto", "SP"},
                                           {3170206, "Uberlândia", "MG"},
                                           {4209102, "Joinville", "SC"},
                                           {4113700, "Londrina", "PR"},
                                           {3548500, "Santos", "SP"},
                                           {3552205, "Sorocaba", "SP"},
                                           {3549904, "São José dos Campos", "SP"},
                                           {3136702, "Juiz de Fora", "MG"},
                                           {3118601, "Contagem", "MG"},
                                           {3303302, "Niterói", "RJ"},
                                           {4305108, "Caxias do Sul", "RS"},
                                           {4115200, "Maringá", "PR"},
                                           {4202404, "Blumenau", "SC"},
                                           {3205309, "Vitória", "ES"},
                                           {5300108, "Brasília", "DF"},
                                           {1302603, "Manaus", "AM"},
                                           {1501402, "Belém", "PA"},
                                           {5002704, "Campo Grande", "MS"},
                                           {5103403, "Cuiabá", "MT"},
                                           {2408102, "Natal", "RN"},
                                           {2507507, "João Pessoa", "PB"},
                                           {3538709, "Piracicaba", "SP"},
                                           {3525904, "Jundiaí", "SP"},
                                           {3506003, "Bauru", "SP"}}};

constexpr std::array<std::string_view, 46> kFirstNames = {
    "Ana",     "Beatriz",  "Bruno",    "Camila",   "Carlos",   "Daniela", "Eduardo", "Fernanda",
    "Gabriel", "Helena",   "Igor",     "Joana",    "João",     "Juliana", "Larissa", "Leonardo",
    "Lucas",   "Luíza",    "Marcelo",  "Mariana",  "Mateus",   "Natália", "Otávio",  "Patrícia",
    "Paulo",   "Rafael",   "Renata",   "Ricardo",  "Rodrigo",  "Sabrina", "Sérgio",  "Tatiana",
    "Thiago",  "Vanessa",  "Vinícius", "Yasmin",   "Antônio",  "Cláudia", "Débora",  "Fábio",
    "Gustavo", "Isabela",  "Márcia",   "Raquel",   "Simone",   "Wagner"};
constexpr std::array<std::string_view, 40> kSurnames = {
    "Silva",   "Santos",   "Oliveira",   "Souza",     "Rodrigues", "Ferreira", "Alves",    "Pereira",
    "Lima",    "Gomes",    "Costa",      "Ribeiro",   "Martins",   "Carvalho", "Almeida",  "Lopes",
    "Soares",  "Fernandes", "Vieira",    "Barbosa",   "Rocha",     "Dias",     "Nascimento", "Andrade",
    "Moreira", "Nunes",    "Marques",    "Machado",   "Mendes",    "Freitas",  "Cardoso",  "Ramos",
    "Gonçalves", "Santana", "Teixeira",  "Araújo",    "Azevedo",   "Cavalcanti", "Monteiro", "Pinto"};

// With the 22 names below this makes 396 combinations for the 140 companies that addCompanies asks
// for. drawCompany redraws until a name is new, so its loop would not end if more companies were
// wanted than combinations exist.
constexpr std::array<std::string_view, 18> kBusinessKinds = {
    "Padaria",      "Supermercado", "Metalúrgica", "Transportadora", "Farmácia",    "Construtora",
    "Distribuidora", "Têxtil",      "Laticínios",  "Auto Peças",     "Clínica",     "Comercial",
    "Agropecuária", "Móveis",       "Gráfica",     "Hotel",          "Colégio",     "Cooperativa"};
constexpr std::array<std::string_view, 22> kBusinessNames = {
    "Boa Vista",  "São Jorge",  "Santa Luzia", "Ipiranga",   "Bandeirantes", "Estrela",     "Horizonte",
    "Primavera",  "Aurora",     "Progresso",   "Nova Era",   "Paulista",     "Mineira",     "Gaúcha",
    "Atlântico",  "Serra Azul", "Vale Verde",  "Rio Claro",  "Três Irmãos",  "Pioneira",    "Real",
    "Imperial"};
constexpr std::array<std::string_view, 4> kLegalForms = {"Ltda.", "S.A.", "Eireli", "Ltda. ME"};

constexpr std::array<std::string_view, 9> kProjectKinds = {
    "Implantação do ERP",        "Migração para a nuvem", "Módulo fiscal e NF-e",
    "Portal do cliente",         "Integração com e-commerce", "Painéis gerenciais",
    "Folha de pagamento",        "Controle de estoque",   "Gestão de frota"};
constexpr std::array<std::string_view, 10> kWorkItemKinds = {
    "Levantamento de requisitos", "Parametrização",          "Migração de dados",
    "Treinamento de usuários",    "Relatórios personalizados", "Homologação",
    "Acompanhamento pós-implantação", "Integração bancária", "Customização de telas",
    "Virada do sistema"};

// The order carries meaning: the first twelve entries are drawn for client tasks and the last four
// for prospect tasks. A new client process has to go before LIGACAO, and kFirstSalesProcess has to
// move with it.
constexpr std::array<Named, 16> kProcesses = {{{"VISITA", "Visita técnica ao cliente"},
                                               {"REUNIAO", "Reunião de acompanhamento"},
                                               {"LEVANT", "Levantamento de processos"},
                                               {"TREINA", "Treinamento presencial"},
                                               {"TREINAREM", "Treinamento remoto"},
                                               {"DESENV", "Desenvolvimento de customização"},
                                               {"TESTE", "Testes integrados"},
                                               {"HOMOLOG", "Homologação com o usuário"},
                                               {"SUPORTE", "Atendimento de suporte remoto"},
                                               {"MIGRACAO", "Conversão de dados"},
                                               {"DOCUM", "Documentação técnica"},
                                               {"PLANTAO", "Plantão de virada"},
                                               {"LIGACAO", "Ligação comercial"},
                                               {"PROPOSTA", "Elaboração de proposta comercial"},
                                               {"APRESENT", "Apresentação do sistema"},
                                               {"VIAGEM", "Deslocamento até o cliente"}}};
constexpr std::size_t kFirstSalesProcess = 12;  // processes from here on belong to prospects

constexpr std::array<std::string_view, 8> kClientTaskKinds = {
    "Implantação", "Chamado", "Treinamento", "Customização", "Visita", "Revisão de parâmetros",
    "Atualização de versão", "Consultoria"};
constexpr std::array<std::string_view, 4> kProspectTaskKinds = {
    "Prospecção", "Apresentação comercial", "Negociação de proposta", "Demonstração"};

// Cuts a text to at most n characters without splitting a UTF-8 sequence.
std::string fit(std::string text, std::size_t n) {
    // Counts characters, not bytes. With "São" and n = 2, the S and the two-byte ã are counted,
    // the o is found to be the third character at byte 3, and the text is cut to "Sã".
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character already counted, so they are neither
        // counted nor used as a place to cut.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The comparison uses the count before this character, so the cut falls on the first byte
        // of character n + 1. A text of exactly n characters never gets here with that count and
        // stays whole.
        if (chars++ == n) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// The upper-case ASCII form of a name, for operator codes.
std::string codeForm(std::string_view name) {
    // The accented letters are compared as byte sequences of more than one byte, hence string
    // views as keys rather than single chars. Both cases map to the upper-case plain letter.
    static constexpr std::array<std::pair<std::string_view, char>, 22> kAccents = {{
        {"á", 'A'}, {"à", 'A'}, {"â", 'A'}, {"ã", 'A'}, {"é", 'E'}, {"ê", 'E'}, {"í", 'I'}, {"ó", 'O'},
        {"ô", 'O'}, {"õ", 'O'}, {"ú", 'U'}, {"ç", 'C'}, {"Á", 'A'}, {"Â", 'A'}, {"Ã", 'A'}, {"É", 'E'},
        {"Ê", 'E'}, {"Í", 'I'}, {"Ó", 'O'}, {"Ô", 'O'}, {"Ú", 'U'}, {"Ç", 'C'}}};
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        bool replaced = false;
        for (const auto& [accented, plain] : kAccents) {
            // On a match i skips the whole sequence, so that its later bytes are not looked at
            // again as characters of their own.
            if (name.substr(i).starts_with(accented)) {
                out += plain;
                i += accented.size();
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        // Plain bytes are judged one at a time by ASCII ranges, independent of the locale.
        // Whatever is not a letter, digit or dot is dropped, including each byte of an accented
        // letter missing from the table. "João" becomes "JOAO", and since the result is pure
        // ASCII, callers can cut it by bytes.
        const char c = name[i++];
        if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.')
            out += c;
    }
    return out;
}

// A company registration number (CNPJ) with valid check digits, formatted 00.000.000/0001-00.
std::string cnpj(Random& rng) {
    // The first eight digits are random, the next four are fixed at 0001 and the last two are
    // computed from the twelve before them. Uniqueness is left to the caller.
    int d[14];
    for (int i = 0; i < 8; ++i) d[i] = static_cast<int>(rng.below(10));
    d[8] = 0, d[9] = 0, d[10] = 0, d[11] = 1;
    // The weights are aligned to the right: for n = 12 they start at index 1 (5, 4, 3, 2, 9...),
    // for n = 13 at index 0 (6, 5, 4...), and both end in 2. A sum of 102 leaves 3 on division by
    // 11 and gives 8; a remainder of 0 or 1 gives 0, since 11 minus it would not be one digit.
    const auto check = [&](int n) {
        static constexpr int kWeights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += d[i] * kWeights[13 - n + i];
        const int r = sum % 11;
        return r < 2 ? 0 : 11 - r;
    };
    // The order is required: the second check digit is computed over thirteen digits, the first
    // check digit among them, and d[12] has no value before this line.
    d[12] = check(12);
    d[13] = check(13);
    std::string s;
    for (int i = 0; i < 14; ++i) {
        // Each separator goes in before the digit at that index, which makes the result 18
        // characters long.
        if (i == 2 || i == 5) s += '.';
        if (i == 8) s += '/';
        if (i == 12) s += '-';
        s += static_cast<char>('0' + d[i]);
    }
    return s;
}

// Pads with zeros on the left up to width: ("PRJ", 7, 4) gives "PRJ0007". A number with more
// digits than width is kept whole, not cut. It is meant for n >= 0, as the zeros would land in
// front of a minus sign.
std::string number(std::string_view prefix, std::int64_t n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return std::string(prefix) + digits;
}

// The part of an operator that tasks and activities need; the full row is kept apart in
// m_operatorRows. The branch is an index into kBranches, not a code.
struct Operator {
    std::string code;
    std::size_t branch = 0;
    bool responsible = true;
};

// Serves for clients and prospects alike. The city is the city's code, and the company's code is
// its formatted registration number.
struct Company {
    std::string code, name;
    std::int64_t city = 0;
};

// The client is an index into m_clients, so that vector must keep its order once projects exist.
// The work items are held as codes, for tasks to pick from.
struct Project {
    std::string code;
    std::size_t client = 0;
    std::vector<std::string> workItems;
};

// What the activity pass needs to know of a task.
struct TaskPlan {
    std::size_t branch = 0;
    std::int64_t number = 0;
    bool prospect = false;
    // At most 7, by the draw in addTasks, so the narrow type is ample.
    std::uint16_t activities = 0;
    std::int32_t baseDay = 0;  // days from today of the first activity
    std::uint16_t owner = 0;   // index into the branch's operators
};

constexpr std::int64_t kMinutesPerDay = 24 * 60;

// A moment as whole days plus a fraction of a day: day 45000 at minute 720 gives 45000.5. Callers
// carry full days over into day first, so that minuteOfDay stays below 1440.
double oleAt(std::int64_t day, std::int64_t minuteOfDay) {
    return static_cast<double>(day) + static_cast<double>(minuteOfDay) / static_cast<double>(kMinutesPerDay);
}

// Takes exactly one draw whichever case applies. The thresholds are cumulative: for past work, r
// below 70 gives C, 70 to 79 I, 80 to 89 A and the rest P.
char situationFor(Random& rng, std::int64_t startDay, std::int64_t endDay, std::int64_t today) {
    const std::uint64_t r = rng.below(100);
    // Counts as past when it ended three or more days ago, and as future, in the next test, when
    // it starts three or more days ahead. What lies between, or spans today, takes the last line.
    // Future work is never given C.
    if (endDay < today - 2) return r < 70 ? 'C' : r < 80 ? 'I' : r < 90 ? 'A' : 'P';
    if (startDay > today + 2) return r < 55 ? 'P' : r < 80 ? 'A' : 'I';  // planned work, some already started or halted
    return r < 50 ? 'A' : r < 75 ? 'P' : r < 88 ? 'I' : 'C';
}

// One run of the generator. Each step adds one part of the demo data and keeps what the later
// steps draw on; the steps run in the order generateDemoData calls them, since each takes the
// random sequence up where the step before it left it, and that is what makes a seed give the
// same rows.
class DemoRun {
public:
    // Keeps a reference to the loader, which must therefore outlive the run.
    DemoRun(DataLoader& loader, std::uint64_t seed) : m_loader(loader), m_rng(seed) {}

    // Branches, departments, teams and job titles: the fixed cast, no draws.
    void addOrganisation() {
        // Later rows carry these codes, so they are added before any row that names them.
        for (const Named& b : kBranches) m_loader.add(BranchRow{std::string(b.code), std::string(b.name)});
        for (const Named& d : kDepartments) m_loader.add(DepartmentRow{std::string(d.code), std::string(d.name)});
        for (const Named& t : kTeams) m_loader.add(TeamRow{std::string(t.code), std::string(t.name)});
        for (const Named& j : kJobTitles) m_loader.add(JobTitleRow{std::string(j.code), std::string(j.name)});
    }

    // Operators: names drawn without repeats; codes in the shapes that real installations use
    // (numeric registrations, logins, first.last), most shorter than the 12 characters the
    // client pads them to.
    void addOperators() {
        // Both sets span all branches, so a name or an operator code is unique across the whole
        // data and not just within its branch.
        std::set<std::string> names, codes;
        // Grows by 1 to 37 for each registration it supplies, so the numbers rise with gaps and do
        // not repeat: the first lies between 000101 and 000137.
        int serial = 100;
        for (std::size_t b = 0; b < kBranches.size(); ++b) {
            for (int i = 0; i < kOperatorsPerBranch[b]; ++i) {
                std::string first, last, name;
                // A name already taken is thrown away and drawn again in full, and the draws it
                // used stay used, which is still the same for the same seed.
                do {
                    first = std::string(m_rng.pick(kFirstNames));
                    last = std::string(m_rng.pick(kSurnames));
                    // All the draws here sit in one operand of +, and the condition of ?: is
                    // evaluated before its branch, so their order is fixed. About half the names
                    // get a middle surname.
                    name = first + " " + (m_rng.chance(50) ? std::string(m_rng.pick(kSurnames)) + " " : "") + last;
                } while (!names.insert(name).second);
                // A code already taken is cut to ten characters and given a random digit, again
                // and again until it is new: "57" may become "573". The result has at most 11
                // characters, so it stays within 12.
                std::string code;
                // The count runs on over the branches, so the four shapes take turns through the
                // whole crowd rather than starting afresh in each branch.
                switch (m_operatorRows.size() % 4) {
                    case 0: code = number("", serial += static_cast<int>(m_rng.between(1, 37)), 6); break;
                    // At most nine characters: Fernanda Lima gives "FERNANDAL".
                    case 1: code = codeForm(first).substr(0, 8) + codeForm(last).substr(0, 1); break;
                    // Cut to twelve characters, the dot included: Fernanda Oliveira gives
                    // "FERNANDA.OLI".
                    case 2: code = (codeForm(first) + "." + codeForm(last)).substr(0, 12); break;
                    default: code = std::to_string(m_rng.between(1, 999)); break;
                }
                while (!codes.insert(code).second) code = code.substr(0, 10) + std::to_string(m_rng.between(0, 9));
                // One draw decides the team, and its index then limits the department and the job
                // title to those that go with it.
                const std::size_t team = m_rng.below(kTeams.size());
                // The first two of each branch are responsible, so every branch shows a list.
                const bool responsible = i < 2 || m_rng.chance(78);
                // The two draws inside the braces happen in a fixed order, because a braced list
                // is evaluated from left to right. With the same draws as arguments in parentheses
                // the order would be up to the compiler.
                OperatorRow row{code,
                                name,
                                std::string(kBranches[b].code),
                                responsible,
                                std::string(kTeamDepartments[team][m_rng.below(2)]),
                                std::string(kTeams[team].code),
                                std::string(kTeamJobTitles[team][m_rng.below(3)])};
                m_byBranch[b].push_back({code, b, responsible});
                m_operatorRows.push_back(std::move(row));
            }
        }
        for (const OperatorRow& row : m_operatorRows) m_loader.add(row);
    }

    // Memberships: the own team always, and up to two more.
    void addMemberships() {
        for (const OperatorRow& row : m_operatorRows) {
            // The team is set for every row by addOperators, so it can be dereferenced. The set
            // drops repeats: an extra draw that hits the own team or the other extra adds no row,
            // which is why "up to two" may turn out fewer.
            std::set<std::string> teams{*row.team};
            const auto extra = m_rng.below(3);
            for (std::uint64_t k = 0; k < extra; ++k) teams.insert(std::string(m_rng.pick(kTeams).code));
            for (const std::string& t : teams) m_loader.add(MembershipRow{row.code, t});
        }
    }

    // Cities, then the clients and prospects in them, every name and registration once.
    void addCompanies() {
        for (const City& c : kCities) m_loader.add(CityRow{c.code, std::string(c.name), std::string(c.state)});
        // Shared by both loops below, as m_companyNames is, so a prospect cannot have the name or
        // registration of a client.
        std::set<std::string> registrations;
        for (int i = 0; i < 60; ++i) m_clients.push_back(drawCompany(registrations));
        for (int i = 0; i < 80; ++i) m_prospects.push_back(drawCompany(registrations));
        // The legal form is drawn here, after all 140 companies, one draw per client. It goes only
        // into the longer name; the shorter one is kept to 50 characters.
        for (const Company& c : m_clients)
            m_loader.add(ClientRow{c.code, fit(c.name, 50), c.name + " " + std::string(m_rng.pick(kLegalForms)), c.city});
        for (const Company& p : m_prospects) m_loader.add(ProspectRow{p.code, fit(p.name, 50), p.city});
    }

    // The clients' projects with their work items, then the processes.
    void addProjects() {
        // Runs on across the projects, so a work item's code is unique by itself and not only
        // within its project.
        int workItemSerial = 0;
        for (int i = 0; i < 24; ++i) {
            Project p;
            p.code = number("PRJ", i + 1, 4);
            // Drawn with repeats, so one client may have several projects and another none.
            p.client = m_rng.below(m_clients.size());
            m_loader.add(ProjectRow{p.code, fit(std::string(m_rng.pick(kProjectKinds)) + " - " + m_clients[p.client].name, 100),
                                    m_clients[p.client].code});
            m_projects.push_back(std::move(p));
        }
        // A second pass, so that every project is drawn and added before the first work item. It
        // goes by reference because the codes are stored back into the project.
        for (Project& p : m_projects) {
            const auto items = m_rng.between(3, 6);
            for (std::int64_t k = 0; k < items; ++k) {
                std::string code = number("IT", ++workItemSerial, 5);
                // The choice slides down the list with k: the first item comes from entries 0 to
                // 3, a sixth from 5 to 8. The items thus follow the rough course of a project,
                // though neighbours can come out the same. The modulo keeps the index in range
                // should a project get more items.
                m_loader.add(WorkItemRow{code, std::string(kWorkItemKinds[(static_cast<std::size_t>(k) + m_rng.below(4)) %
                                                                          kWorkItemKinds.size()]),
                                         p.code});
                // Moved only after the row above has taken its copy.
                p.workItems.push_back(std::move(code));
            }
        }
        for (const Named& p : kProcesses) m_loader.add(ProcessRow{std::string(p.code), std::string(p.name)});
    }

    // Tasks, planned first so that all of them go in before their activities.
    void addTasks(std::int64_t activities) {
        // Starting points, not ranges: the thousandth task of the first branch is 2000 and the
        // next 2001, which the second branch also uses. A task is therefore identified by branch
        // and number together, and activities carry both.
        std::array<std::int64_t, kBranches.size()> nextTask = {1001, 2001, 3001};
        std::int64_t remaining = activities;
        // Tasks get 4 activities on average, so 100 activities reserve room for 26 plans. This is
        // only an estimate; the vector grows if the draws run low.
        m_plans.reserve(static_cast<std::size_t>(activities / 4 + 1));
        while (remaining > 0) {
            TaskPlan t;
            // Branches weighted by their operators, so the main branch is the busiest.
            const auto slot = m_rng.below(static_cast<std::uint64_t>(m_operatorRows.size()));
            // The slot stands for one of the 41 operators: 0 to 19 fall in the first branch, 20 to
            // 31 in the second and 32 to 40 in the third.
            t.branch = slot < 20 ? 0 : slot < 32 ? 1 : 2;
            t.number = nextTask[t.branch]++;
            t.prospect = m_rng.chance(25);
            // Capped by what is left, so the total comes out exactly as asked: with 3 remaining
            // and a draw of 6 the task gets 3 and the loop ends. Each task gets at least one, so
            // the loop always advances.
            t.activities = static_cast<std::uint16_t>(std::min<std::int64_t>(remaining, m_rng.between(1, 7)));
            remaining -= t.activities;
            t.baseDay = static_cast<std::int32_t>(m_rng.between(-150, 150));
            // Any operator of the branch, responsible or not; addActivities makes up for that when
            // it assigns each activity.
            t.owner = static_cast<std::uint16_t>(m_rng.below(m_byBranch[t.branch].size()));
            m_plans.push_back(t);

            TaskRow row;
            row.branch = std::string(kBranches[t.branch].code);
            row.number = t.number;
            // Three kinds of task: about 25% for a prospect, 52.5% (70% of the rest) for a
            // project's work item, and 22.5% for a client without a work item.
            if (t.prospect) {
                const Company& p = m_rng.pick(m_prospects);
                row.prospect = p.code;
                row.reference = fit(std::string(m_rng.pick(kProspectTaskKinds)) + " - " + p.name, 100);
            } else if (m_rng.chance(70)) {
                // The client is taken from the project rather than drawn, so that it matches the
                // work item. Every project has at least three work items, so the pick below has
                // something to choose from.
                const Project& p = m_rng.pick(m_projects);
                row.client = m_clients[p.client].code;
                row.workItem = m_rng.pick(p.workItems);
                row.reference = fit(std::string(m_rng.pick(kClientTaskKinds)) + " - " + m_clients[p.client].name, 100);
            } else {
                const Company& c = m_rng.pick(m_clients);
                row.client = c.code;
                row.reference = fit("Chamado " + std::to_string(m_rng.between(10000, 99999)) + " - " + c.name, 100);
            }
            m_loader.add(row);
        }
    }

    // Activities: a task's activities follow one another over days or weeks; starts at every
    // hour from 06:00 to 23:45, a few at exactly midnight, some sharing a start with the one
    // before them.
    void addActivities(std::int64_t today) {
        // No list here is empty, since addOperators makes the first two operators of each branch
        // responsible; the pick further down depends on that.
        std::vector<std::vector<Operator>> responsibleStaff(kBranches.size());
        for (std::size_t b = 0; b < kBranches.size(); ++b)
            for (const Operator& o : m_byBranch[b])
                if (o.responsible) responsibleStaff[b].push_back(o);

        for (const TaskPlan& t : m_plans) {
            const std::vector<Operator>& staff = m_byBranch[t.branch];
            // The day and minute live outside the inner loop because an activity may take over the
            // start of the one before it.
            std::int64_t day = today + t.baseDay;
            std::int64_t minute = 0;
            for (std::uint16_t k = 1; k <= t.activities; ++k) {
                ActivityRow a;
                a.branch = std::string(kBranches[t.branch].code);
                a.task = t.number;
                a.number = k;
                // Mostly the task's owner, sometimes a colleague; responsible operators preferred.
                const Operator* who = &staff[t.owner];
                // The pointer may move to a colleague or into responsibleStaff. Both vectors stay
                // unchanged throughout this loop, so it remains valid.
                if (m_rng.chance(20)) who = &staff[m_rng.below(staff.size())];
                // The second chance is drawn only for an operator who is not responsible. Swapping
                // the two conditions would add draws and change every row after it.
                if (!who->responsible && m_rng.chance(70)) who = &m_rng.pick(responsibleStaff[t.branch]);
                a.responsible = who->code;
                // Index 0 to 11 for a client's task, 12 to 15 for a prospect's.
                const std::size_t process = t.prospect ? kFirstSalesProcess + m_rng.below(kProcesses.size() - kFirstSalesProcess)
                                                       : m_rng.below(kFirstSalesProcess);
                a.process = std::string(kProcesses[process].code);

                // The first activity has no earlier start to share, so it takes its own without a
                // draw. Later ones skip this block one time in ten and keep the day and minute as
                // they are.
                if (k == 1 || !m_rng.chance(10)) {
                    // The step may be 0 days, and the minute is then drawn afresh, so an activity
                    // can start earlier in the day than the one numbered before it.
                    if (k > 1) day += m_rng.between(0, 4);
                    if (m_rng.chance(3)) {
                        minute = 0;
                    } else {
                        // Office hours are busier than the evening.
                        const std::int64_t hour = m_rng.chance(75) ? m_rng.between(8, 18) : m_rng.between(6, 23);
                        // At most 23 * 60 + 45 = 1425, so a start stays within its day. The hour
                        // is at least 6, so minute 0 comes only from the midnight case above.
                        minute = hour * 60 + 15 * m_rng.between(0, 3);
                    }
                }
                const double start = oleAt(day, minute);
                std::int64_t length;  // minutes
                // Half of the midnight starts last the whole day; the others go on to the draws
                // below and get an ordinary or a several-day length.
                if (minute == 0 && m_rng.chance(50))
                    length = kMinutesPerDay;  // a whole-day activity
                else if (m_rng.chance(8)) {
                    // One to three full days plus up to eight hours in half-hour steps. The days
                    // are drawn in a statement of their own, which fixes their place before the
                    // second draw.
                    const std::int64_t days = m_rng.between(1, 3);
                    length = days * kMinutesPerDay + 30 * m_rng.between(0, 16);
                }
                else
                    length = 15 * m_rng.between(1, 16);
                // Counted from midnight of the start day, so it may pass 1440. A start at 23:00
                // (1380) lasting 120 minutes gives 1500, which the division turns into the next
                // day, minute 60, or 01:00. A whole-day activity ends at 00:00 of the following
                // day.
                const std::int64_t endMinute = minute + length;
                a.plannedStart = start;
                a.plannedEnd = oleAt(day + endMinute / kMinutesPerDay, endMinute % kMinutesPerDay);
                a.situation = situationFor(m_rng, day, day + endMinute / kMinutesPerDay, today);
                // Only a concluded activity gets a conclusion time, from 0 to 48 hours after its
                // planned end and so never before it.
                if (a.situation == 'C')
                    a.concluded = a.plannedEnd + static_cast<double>(m_rng.between(0, 48 * 60)) / kMinutesPerDay;
                if (m_rng.chance(10)) a.repetition = m_rng.between(1, 5);
                m_loader.add(a);
            }
        }
    }

private:
    Company drawCompany(std::set<std::string>& registrations) {
        Company co;
        do {
            // One draw per statement: the operands of + are evaluated in no fixed order, and
            // the same seed must give the same names whatever the compiler.
            const std::string business(m_rng.pick(kBusinessNames));
            const std::string kind(m_rng.pick(kBusinessKinds));
            co.name = kind + " " + business;
        } while (!m_companyNames.insert(co.name).second);
        // Only the registration is drawn again on a repeat; the name already accepted stays.
        do co.code = cnpj(m_rng);
        while (!registrations.insert(co.code).second);
        co.city = m_rng.pick(kCities).code;
        return co;
    }

    DataLoader& m_loader;
    Random m_rng;
    // Sized to the number of branches from the start, so the steps can index it by branch without
    // growing it first.
    std::vector<std::vector<Operator>> m_byBranch = std::vector<std::vector<Operator>>(kBranches.size());
    // Kept after the rows are added: addMemberships walks it, and addTasks uses its size to weight
    // the branches.
    std::vector<OperatorRow> m_operatorRows;
    std::set<std::string> m_companyNames;
    std::vector<Company> m_clients, m_prospects;
    std::vector<Project> m_projects;
    std::vector<TaskPlan> m_plans;
};

}  // namespace

// Adds rows without committing; that is left to the caller. Only the activities depend on today,
// so with the same options a run on another day gives the same rows for everything else.
void generateDemoData(DataLoader& loader, const DemoOptions& options, std::int64_t today) {
    // Checked before the first row is added. A negative count would otherwise reach the reserve in
    // addTasks, where the cast can turn it into an enormous size.
    if (options.activities < 0) throw std::invalid_argument("the number of demo activities must not be negative");
    DemoRun run(loader, options.seed);
    run.addOrganisation();
    run.addOperators();
    run.addMemberships();
    run.addCompanies();
    run.addProjects();
    run.addTasks(options.activities);
    run.addActivities(today);
}

void fillDemoData(const std::string& url, const DemoOptions& options) {
    // Checked here as well, ahead of openLoader, so that a bad count is refused before the
    // database is opened at all.
    if (options.activities < 0) throw std::invalid_argument("the number of demo activities must not be negative");
    auto loader = openLoader(url);
    // Dropping the fraction leaves the number of the current local day: 45000.75 becomes 45000.
    // The generator adds whole days and minutes to it.
    generateDemoData(*loader, options, static_cast<std::int64_t>(std::floor(detail::localNow())));
    // Reached only when every row has been added; an exception from the generator leaves the
    // function before the commit.
    loader->commit();
}

}  // namespace vor::db
