#include "PacketCodecDetail.h"

#include "DateTime.h"
#include "JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

namespace vor::wire {


namespace detail {

// ---------------------------------------------------------------------------------------------
// Writing

// A packet's upper bound of bytes, near enough that one allocation holds most packets.
std::size_t packetSizeHint(const Packet& packet) {
    return packet.memoryBytes() + packet.rowCount() * packet.columnCount() * 3 + 256;
}

// Writes a packet at the end of out, so that an answer is written in one buffer.
void appendPacket(std::string& out, const Packet& packet) {
    // The fields as an object of nlohmann's writes them, its members in the order of their names.
    out += "{\"fields\":[";
    for (const Field& f : packet.fields()) {
        if (&f != &packet.fields().front()) out += ',';
        out += "{\"name\":";
        appendJsonString(out, f.name);
        if (f.kind == FieldKind::String || f.size != 0) {
            out += ",\"size\":";
            out += std::to_string(f.size);
        }
        out += ",\"type\":";
        appendJsonString(out, kindName(f.kind));
        out += '}';
    }
    out += "],\"rows\":[";
    const std::size_t columns = packet.columnCount();
    for (std::size_t r = 0; r < packet.rowCount(); ++r) {
        out += r == 0 ? "[" : ",[";
        for (std::size_t c = 0; c < columns; ++c) {
            if (c != 0) out += ',';
            if (packet.isNull(r, c))
                out += "null";
            else if (packet.fields()[c].kind == FieldKind::String)
                appendJsonString(out, packet.text(r, c));
            else
                appendJsonNumber(out, packet.number(r, c));
        }
        out += ']';
    }
    out += "]}";
}

// ---------------------------------------------------------------------------------------------
// Reading

using simdjson::dom::element;
using simdjson::dom::element_type;

void decodeFail(const std::string& what) { throw DecodeError(what); }

namespace {

// Parse buffers up to this size stay with the thread for the next answer however long it takes
// to come; larger ones until releaseReadBuffers().
static_assert(kReadPadding == simdjson::SIMDJSON_PADDING);
constexpr std::size_t kKeptBufferBytes = std::size_t{4} << 20;

struct ThreadBuffers {
    // One parser per thread keeps its buffers between packets, which halves the cost of a decode.
    simdjson::dom::parser parser;
    std::size_t depth = 0;
    // simdjson reads up to SIMDJSON_PADDING bytes past the end. Copying an answer that came
    // without them into a buffer that the thread keeps (rather than letting the parser allocate
    // a fresh one per document) spares the page faults of a new allocation the size of the
    // packet on every decode.
    std::unique_ptr<char[]> padded;
    std::size_t paddedCapacity = 0;
};

ThreadBuffers& threadBuffers() {
    thread_local ThreadBuffers buffers;
    return buffers;
}

simdjson::dom::parser& threadParser(const Limits& limits) {
    ThreadBuffers& b = threadBuffers();
    const auto wanted = static_cast<std::size_t>(std::max(limits.maxDepth, 1));
    if (b.depth != wanted) {
        if (b.parser.allocate(std::max<std::size_t>(b.parser.capacity(), 1024), wanted) != simdjson::SUCCESS)
            throw std::bad_alloc();
        b.depth = wanted;
    }
    return b.parser;
}

}  // namespace

element parseDocument(std::string_view json, const Limits& limits, std::size_t capacity) {
    auto& parser = threadParser(limits);
    if (json.size() > limits.maxBodyBytes) decodeFail("the answer is larger than the limit of " +
                                                      std::to_string(limits.maxBodyBytes) + " bytes");
    const char* bytes = json.data();
    if (capacity < json.size() + simdjson::SIMDJSON_PADDING) {
        ThreadBuffers& b = threadBuffers();
        if (b.paddedCapacity < json.size() + simdjson::SIMDJSON_PADDING) {
            b.paddedCapacity = json.size() + simdjson::SIMDJSON_PADDING;
            b.padded.reset(new char[b.paddedCapacity]);
        }
        std::memcpy(b.padded.get(), json.data(), json.size());
        std::memset(b.padded.get() + json.size(), 0, simdjson::SIMDJSON_PADDING);
        bytes = b.padded.get();
    }
    element root;
    const auto error = parser.parse(bytes, json.size(), false).get(root);
    if (error == simdjson::DEPTH_ERROR)
        decodeFail("the answer nests deeper than " + std::to_string(limits.maxDepth) + " levels");
    if (error != simdjson::SUCCESS) decodeFail(std::string("the answer is no valid JSON: ") + simdjson::error_message(error));
    return root;
}

namespace {

double cellNumber(const element& cell, FieldKind kind) {
    double v = 0;
    if (cell.get_double().get(v) != simdjson::SUCCESS) decodeFail("a number cell holds no number");
    if (!std::isfinite(v)) decodeFail("a number cell is not finite");
    if (kind == FieldKind::DateTime && !isSupportedOleDate(v)) decodeFail("a date-time cell is out of range");
    return v;
}

// simdjson counts the elements of an array up to this value; at it, the count is to be made.
constexpr std::size_t kSaturatedCount = 0xFFFFFF;

// Reserves each text column for the rows to come from the lengths in the first rows, with a
// little to spare; a column that outgrows its guess just grows.
void reserveTextFromSample(Packet& packet, const simdjson::dom::array& rowsJson, std::size_t rowCount) {
    constexpr std::size_t kSampleRows = 512;
    const std::size_t columns = packet.columnCount();
    std::vector<std::size_t> bytes(columns, 0);
    std::size_t sampled = 0;
    for (element rowJson : rowsJson) {
        if (sampled == kSampleRows) break;
        simdjson::dom::array row;
        if (rowJson.get_array().get(row) != simdjson::SUCCESS) return;  // refused by the main pass
        std::size_t c = 0;
        for (element cell : row) {
            if (c == columns) break;
            std::string_view text;
            if (cell.get_string().get(text) == simdjson::SUCCESS) bytes[c] += text.size();
            ++c;
        }
        ++sampled;
    }
    if (sampled == 0) return;
    for (std::size_t c = 0; c < columns; ++c) {
        if (packet.fields()[c].kind != FieldKind::String) continue;
        const double perRow = static_cast<double>(bytes[c]) / static_cast<double>(sampled);
        packet.reserveText(c, static_cast<std::size_t>(perRow * static_cast<double>(rowCount) * 1.0625) + 64);
    }
}

}  // namespace

Packet packetFromElement(const element& root) {
    simdjson::dom::object obj;
    if (root.get_object().get(obj) != simdjson::SUCCESS) decodeFail("the packet is no JSON object");
    simdjson::dom::array fieldsJson, rowsJson;
    if (obj["fields"].get_array().get(fieldsJson) != simdjson::SUCCESS) decodeFail("the packet has no field list");
    if (obj["rows"].get_array().get(rowsJson) != simdjson::SUCCESS) decodeFail("the packet has no row list");

    std::vector<Field> fields;
    for (element f : fieldsJson) {
        simdjson::dom::object fo;
        std::string_view name, type;
        if (f.get_object().get(fo) != simdjson::SUCCESS) decodeFail("a packet field is no JSON object");
        if (fo["name"].get_string().get(name) != simdjson::SUCCESS) decodeFail("a packet field has no name");
        if (fo["type"].get_string().get(type) != simdjson::SUCCESS) decodeFail("packet field " + std::string(name) + " has no type");
        const auto kind = kindFromName(type);
        if (!kind) decodeFail("packet field " + std::string(name) + " has the unknown type " + std::string(type));
        std::int64_t size = 0;
        if (auto s = fo["size"]; s.error() != simdjson::NO_SUCH_FIELD) {
            if (s.get_int64().get(size) != simdjson::SUCCESS || size < 0 || size > std::numeric_limits<int>::max())
                decodeFail("packet field " + std::string(name) + " has an invalid size");
        }
        for (const Field& other : fields)
            if (other.name == name) decodeFail("the packet names field " + std::string(name) + " twice");
        fields.push_back(Field{std::string(name), *kind, static_cast<int>(size)});
    }

    // One pass over the parsed document fills the columns and checks every cell as it goes; a
    // malformed packet throws and the half-built packet goes with it. Text columns are reserved
    // from the first rows' lengths, so most never regrow, and trimmed at the end when the guess
    // left much room unused: a record set holds its packet for as long as the screen shows it.
    const std::size_t columns = fields.size();
    std::size_t rowCount = rowsJson.size();
    if (rowCount == kSaturatedCount) {
        rowCount = 0;
        for ([[maybe_unused]] element r : rowsJson) ++rowCount;
    }
    Packet packet(std::move(fields));
    const std::vector<Field>& declared = packet.fields();
    reserveTextFromSample(packet, rowsJson, rowCount);
    Packet::Filler fill(packet, rowCount);
    for (element rowJson : rowsJson) {
        simdjson::dom::array row;
        if (rowJson.get_array().get(row) != simdjson::SUCCESS) decodeFail("a packet row is no JSON array");
        const std::size_t width = row.size();
        if (width > columns) decodeFail("a packet row has more cells than fields");
        if (width < columns) decodeFail("a packet row has fewer cells than fields");
        std::size_t c = 0;
        for (element cell : row) {
            const element_type type = cell.type();
            if (type == element_type::NULL_VALUE) {
                fill.null(c);
            } else if (declared[c].kind == FieldKind::String) {
                if (type != element_type::STRING) decodeFail("field " + declared[c].name + " holds a value that is no string");
                fill.text(c, cell.get_string().value_unsafe());
            } else {
                fill.number(c, cellNumber(cell, declared[c].kind));
            }
            ++c;
        }
        fill.endRow();
    }
    fill.finish();
    packet.trimText();
    return packet;
}

}  // namespace detail

std::string encodePacket(const Packet& packet) {
    std::string out;
    out.reserve(detail::packetSizeHint(packet));
    detail::appendPacket(out, packet);
    return out;
}

Packet decodePacket(std::string_view json, const Limits& limits, std::size_t capacity) {
    return detail::packetFromElement(detail::parseDocument(json, limits, capacity));
}

bool releaseReadBuffers() noexcept {
    detail::ThreadBuffers& b = detail::threadBuffers();
    if (b.paddedCapacity + b.parser.capacity() <= detail::kKeptBufferBytes) return false;
    b.parser = simdjson::dom::parser();
    b.depth = 0;
    b.padded.reset();
    b.paddedCapacity = 0;
    // Freed blocks inside the heap keep their pages until the heap is trimmed.
    malloc_trim(0);
    return true;
}

}  // namespace vor::wire
