// Decoding a 100,000-row day-list packet (the 21 fields of the day list's record layout) against
// simdjson's bare parse of the same bytes, and the memory the decoded packet holds per row
// against the packet's bytes per row, and what the process still holds once the record set and
// the read buffers are let go. Prints ratios; asserts nothing about time.
#include "Measure.h"
#include "wire/DateTime.h"
#include "wire/Rpc.h"

#include <simdjson.h>

#include <chrono>

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>

using namespace vor;
using wire::FieldKind;

namespace {

// Builds the input row by row. Values are appended by position, so the calls in the loop must
// follow the order of fields exactly, one value or null for each of the 21 columns, before endRow.
wire::Packet dayListPacket(std::size_t rows) {
    const std::vector<wire::Field> fields = {
        {"NRTAREFA", FieldKind::String, 10},      {"NRPLATIVTARE", FieldKind::String, 5},
        {"NMPROCESSO", FieldKind::String, 100},   {"CDFILIAL", FieldKind::String, 4},
        {"DTINPATIVTAR", FieldKind::DateTime, 0}, {"DTFIPATIVTAR", FieldKind::DateTime, 0},
        {"IDSITATIVTAR", FieldKind::String, 1},   {"DTCONATIVTAR", FieldKind::DateTime, 0},
        {"NRREPETATIV", FieldKind::String, 10},   {"CDPROJETO", FieldKind::String, 10},
        {"NMPROJETO", FieldKind::String, 100},    {"CDITEMTRAB", FieldKind::String, 10},
        {"NMITEMTRAB", FieldKind::String, 100},   {"CDOPERRESP", FieldKind::String, 12},
        {"NMOPERADOR", FieldKind::String, 40},    {"CDCLIENTE", FieldKind::String, 21},
        {"CDPROSPECT", FieldKind::String, 21},    {"CDFORNECED", FieldKind::String, 21},
        {"NMFANTPROS", FieldKind::String, 50},    {"NMMUNICIPIO", FieldKind::String, 30},
        {"NMFANTCLIE", FieldKind::String, 50},
    };
    const char* processes[] = {"Visita técnica", "Reunião de acompanhamento", "Instalação do sistema", "Treinamento"};
    const char* projects[] = {"Implantação ERP", "Migração de dados", "Suporte anual"};
    const char* cities[] = {"São Paulo", "Campinas", "Belo Horizonte", "Curitiba", "Porto Alegre"};
    const char* situations[] = {"P", "A", "I", "C"};
    // The constant seed gives the same packet on every run of a build, so figures from different
    // runs compare the same bytes.
    std::mt19937 rng(20240310);
    wire::Packet p(fields);
    p.reserveRows(rows);
    const double base = wire::toOleDate({2024, 1, 1, 0, 0, 0, 0});
    for (std::size_t r = 0; r < rows; ++r) {
        // A day of 2024, a leap year, plus a quarter of an hour within it. Draws of 10 and 38 give
        // 11 January at 38/96 of a day, which is 09:30.
        const double start = base + static_cast<double>(rng() % 366) + static_cast<double>(rng() % 96) / 96.0;
        // Three consecutive rows share a task and are numbered within it: rows 0 to 2 are 100000
        // with 1, 2 and 3, and row 3 is 100001 with 1.
        p.appendText(std::to_string(100000 + r / 3));
        p.appendText(std::to_string(r % 3 + 1));
        p.appendText(processes[rng() % 4]);
        p.appendText("0001");
        p.appendNumber(start);
        // Ends 0 to 15 whole hours after the start, so some activities have no length.
        p.appendNumber(start + static_cast<double>(rng() % 16) / 24.0);
        p.appendText(situations[rng() % 4]);
        // About half the rows have a null here. Both branches append exactly one value, otherwise
        // the later columns would shift.
        if (rng() % 2) p.appendNumber(start + 1); else p.appendNull();
        p.appendText(std::to_string(rng() % 5));
        p.appendText("PRJ" + std::to_string(rng() % 300));
        p.appendText(projects[rng() % 3]);
        p.appendText("IT" + std::to_string(rng() % 1000));
        p.appendText("Item de trabalho " + std::to_string(rng() % 1000));
        p.appendText("OP" + std::to_string(rng() % 40));
        p.appendText("Maria Aparecida dos Santos");
        p.appendText("CLI" + std::to_string(rng() % 5000));
        p.appendText("PRO" + std::to_string(rng() % 5000));
        // CDFORNECED is null in every row, so the decoder also meets a column without any value.
        p.appendNull();
        p.appendText("Prospect Comércio Ltda");
        p.appendText(cities[rng() % 5]);
        p.appendText("Cliente Indústria S.A.");
        p.endRow();
    }
    return p;
}

// The process's resident bytes now.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    // The first two numbers of statm are the total and the resident size, counted in pages, hence
    // the multiplication by the page size. If the file can't be read, the result is 0.
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = 21;
    const wire::Packet packet = dayListPacket(rows);
    wire::Limits limits;
    // Raises the body limit to 1 GiB so that a large row count can still be decoded.
    limits.maxBodyBytes = std::size_t{1} << 30;
    std::string json;
    // Besides giving the time, this leaves the last encoding in json, the input of every
    // measurement below.
    const double encode = bench::medianSeconds(5, [&] { json = wire::encodePacket(packet); });
    // The client reads an answer into a buffer with room for the reader's padding, as here.
    json.reserve(json.size() + wire::kReadPadding);
    // Hands free heap memory left from encoding back to the system before the baseline is read.
    // Otherwise later loads could reuse it and the growth would look too small. packet and json
    // stay alive throughout, so they cancel out in the differences.
    malloc_trim(0);
    const double residentBefore = residentBytes();

    // Reused across the runs, so its buffers are not allocated anew for each parse, and held by
    // pointer so it can be destroyed before the cold decode.
    auto parser = std::make_unique<simdjson::dom::parser>();
    // As a record set does: each load replaces the previous content, whose memory is reused.
    wire::Packet decoded;
    const auto [bare, decode] = bench::alternateMedians(
        runs,
        [&] {
            simdjson::dom::element root;
            // Only the parse is timed and the element is dropped. A failed parse aborts, since its
            // time would be no reference.
            if (parser->parse(json).get(root) != simdjson::SUCCESS) std::abort();
        },
        [&] { decoded = wire::decodePacket(json, limits, json.capacity()); });
    // Checks the full round trip against the packet that was encoded, so the ratio is never
    // printed for a wrong decode.
    if (!(decoded == packet)) std::abort();
    const double memoryPerRow = static_cast<double>(decoded.memoryBytes()) / static_cast<double>(rows);
    // One answer from cold, as the first large answer after the buffers were given back.
    parser.reset();
    (void)wire::releaseReadBuffers();
    // Drops the content left by the last run, so the next decode can't reuse its memory.
    decoded = wire::Packet();
    const auto coldStart = std::chrono::steady_clock::now();
    // Timed once and not as a median, because a second call would find the buffers already
    // allocated.
    decoded = wire::decodePacket(json, limits, json.capacity());
    const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
    // Read while the decoded packet and the read buffers are both still held, so it must come
    // before the two releases below.
    const double residentLoaded = residentBytes();
    decoded = wire::Packet();
    (void)wire::releaseReadBuffers();
    // malloc_trim is not called here as it was before the baseline, so the figure shows what the
    // two releases give back by themselves. The difference printed later can be negative if the
    // process ends below its earlier level.
    const double residentAfter = residentBytes();

    // Bytes of JSON text per row, the yardstick for memoryPerRow: 40,000,000 bytes over 100,000
    // rows is 400 B, and 500 B in memory would then print as 1.25x.
    const double packetPerRow = static_cast<double>(json.size()) / static_cast<double>(rows);
    std::printf("decode: %zu-row day-list packet, %zu fields, %.1f MB of JSON\n", rows, packet.columnCount(),
                static_cast<double>(json.size()) / 1e6);
    std::printf("  simdjson bare parse (reference)  %8.2f ms\n", bare * 1e3);
    std::printf("  decodePacket                     %8.2f ms   ratio %.2fx   (target at most 2x)\n", decode * 1e3,
                decode / bare);
    std::printf("  memory per row %.0f B, packet bytes per row %.0f B   ratio %.2fx   (target at most 1.5x)\n",
                memoryPerRow, packetPerRow, memoryPerRow / packetPerRow);
    std::printf("  decodePacket from cold (first large answer after a release, for information) %8.2f ms   ratio %.2fx\n",
                cold * 1e3, cold / bare);
    std::printf("  resident over the level before: %.1f MB with the record set and the read buffers,\n"
                "    %.1f MB once it is closed and the read buffers given back   (target: given back; the packet is %.1f MB)\n",
                (residentLoaded - residentBefore) / 1e6, (residentAfter - residentBefore) / 1e6,
                static_cast<double>(json.size()) / 1e6);
    std::printf("  encodePacket (for information)        %8.2f ms\n", encode * 1e3);
    return 0;
}
