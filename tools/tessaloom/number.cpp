#include "number.h"

namespace tsl {

bool parse_unsigned(const std::string &text, uint64_t &value) {
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return false;
        if (v > (UINT64_MAX - d) / base) return false;
        v = v * base + d;
    }
    value = v;
    return true;
}

bool parse_size(const std::string &text, uint64_t &value) {
    // Hexadecimal numbers take no unit: "0x1B" is 27 bytes.
    if (text.starts_with("0x") || text.starts_with("0X")) return parse_unsigned(text, value);
    std::string t = text;
    for (const std::string unit : {"iB", "B"})
        if (t.size() > unit.size() + 1 && t.ends_with(unit) &&
            std::string("kKmMgG").find(t[t.size() - unit.size() - 1]) != std::string::npos) {
            t.resize(t.size() - unit.size());
            break;
        }
    unsigned shift = 0;
    if (!t.empty()) {
        switch (t.back()) {
        case 'k': case 'K': shift = 10; break;
        case 'm': case 'M': shift = 20; break;
        case 'g': case 'G': shift = 30; break;
        default: break;
        }
        if (shift) t.pop_back();
    }
    uint64_t v;
    if (!parse_unsigned(t, v) || v > (UINT64_MAX >> shift)) return false;
    value = v << shift;
    return true;
}

}  // namespace tsl
