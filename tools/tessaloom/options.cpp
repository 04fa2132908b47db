#include "options.h"

#include <algorithm>
#include <cstring>

#include "pipeline.h"
#include "strict_number.h"

namespace tsl {

const char *usage_text() {
    return "Usage: tessaloom [OPTION]... [FILE]...\n"
           "Compress FILEs into FILE.tsl (keeping them), or decompress FILE.tsl with -d.\n"
           "With no FILE, or when FILE is -, read standard input and write standard output.\n"
           "\n"
           "  -d        --decompress    decompress (the name loses its .tsl)\n"
           "  -c        --stdout        write to standard output, keep the input\n"
           "  -t        --test          decompress and check, write nothing\n"
           "  -l        --list          a line per file: blocks, sizes, ratio, codecs\n"
           "                            (with -v each block)\n"
           "  -o FILE   --output=FILE   write to FILE (a single input; - is standard output)\n"
           "  -r        --recursive     handle the files in directories, recursively\n"
           "  -k        --keep          keep the input files (the default)\n"
           "            --rm            remove each input file after success\n"
           "  -f        --force         overwrite existing outputs; write to a terminal;\n"
           "                            read links, FIFOs and devices\n"
           "  -T N      --threads=N     worker threads (default: one per processor; 0 the same)\n"
           "  -B SIZE   --block-size=SIZE\n"
           "                            block size, 1K to 1G (default 1M; K, M, G suffixes)\n"
           "  -1 .. -9                  level of the codec choice: 1 fastest, 9 smallest\n"
           "                            (default 5; the arithmetic coder at 8 and 9 only)\n"
           "            --fast, --best  the same as -1 and -9\n"
           "            --memory=SIZE   decoding memory limit (default 1G or what the default\n"
           "                            block size needs on all processors)\n"
           "            --codec=CHOICE  auto (default: chosen per block at the level),\n"
           "                            rans16:FLAGS, range:FLAGS or stored, whatever the level;\n"
           "                            FLAGS a number as in tessaloom/flags.h, e.g. rans16:0xC1\n"
           "  -v        --verbose       say more (repeat for more)\n"
           "  -q        --quiet         say nothing\n"
           "  -h        --help          show this help\n"
           "  -V        --version       show the version\n"
           "\n"
           "Exit status: 0 success, 1 error, 2 usage error.\n";
}

uint64_t default_memory_limit(int processors) {
    return std::max(uint64_t(1) << 30, tessaloom_frame_decode_memory(processors, TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE));
}

namespace {

bool parse_threads(const std::string &v, int &threads) {
    uint64_t n;
    if (tool::parse_unsigned(v.c_str(), tool::decimal_or_hex, 0, TESSALOOM_FRAME_MAX_THREADS, n) != tool::NumberStatus::ok) return false;
    threads = int(n);
    return true;
}

bool parse_block(const std::string &v, uint32_t &block) {
    uint64_t n;
    if (tool::parse_size(v.c_str(), TESSALOOM_FRAME_MIN_BLOCK_SIZE, TESSALOOM_FRAME_MAX_BLOCK_SIZE, n) != tool::NumberStatus::ok) return false;
    block = uint32_t(n);
    return true;
}

bool parse_codec(const std::string &v, Options &o) {
    if (v == "auto") {
        o.automatic = true;
        return true;
    }
    Spec s;
    if (!parse_spec(v, s)) return false;
    o.automatic = false;
    o.spec = s;
    return true;
}

// Long options without a short form have letters no short option uses.
constexpr char kMemoryLetter = '\x01';
constexpr char kRemoveLetter = '\x02';  // --rm

// Sets what a value-less option letter stands for; false for an unknown
// letter.
bool apply_flag(char c, Options &o) {
    switch (c) {
    case 'd': o.mode = Mode::decompress; break;
    case 't': o.mode = Mode::test; break;
    case 'l': o.mode = Mode::list; break;
    case 'c': o.to_stdout = true; break;
    case 'k': o.remove_input = false; break;
    case kRemoveLetter: o.remove_input = true; break;
    case 'r': o.recursive = true; break;
    case 'f': o.force = true; break;
    case 'v': o.verbosity = o.verbosity < 1 ? 1 : o.verbosity + 1; break;
    case 'q': o.verbosity = 0; break;
    case 'h': o.help = true; break;
    case 'V': o.version = true; break;
    case '1': o.level = kMinLevel; break;  // --fast
    case '9': o.level = kMaxLevel; break;  // --best
    default: return false;
    }
    return true;
}

// Reads the value of -T, -B, -o, --codec ('C') or --memory.
std::string apply_value(char c, const std::string &value, Options &o) {
    switch (c) {
    case 'o':
        o.output = value;
        return value.empty() ? "option '-o' needs a file name" : "";
    case kMemoryLetter:
        return tool::parse_size(value.c_str(), 1u << 20, uint64_t(1) << 50, o.memory_limit) == tool::NumberStatus::ok
                   ? ""
                   : "invalid memory limit '" + value + "' (1M or more)";
    case 'T': return parse_threads(value, o.threads) ? "" : "invalid thread count '" + value + "' (0 to 1024)";
    case 'B': return parse_block(value, o.block_size) ? "" : "invalid block size '" + value + "' (1K to 1G)";
    default:
        return parse_codec(value, o) ? "" : "invalid codec '" + value + "' (auto, rans16:FLAGS, range:FLAGS, stored)";
    }
}

struct LongOption {
    const char *name;
    char letter;
    bool has_value;
};
constexpr LongOption kLong[] = {
    {"decompress", 'd', false}, {"stdout", 'c', false}, {"test", 't', false},  {"list", 'l', false},
    {"keep", 'k', false},       {"rm", kRemoveLetter, false},     {"force", 'f', false}, {"verbose", 'v', false},
    {"quiet", 'q', false},      {"help", 'h', false},   {"version", 'V', false}, {"threads", 'T', true},
    {"block-size", 'B', true},  {"codec", 'C', true},   {"memory", kMemoryLetter, true},
    {"output", 'o', true},      {"recursive", 'r', false},
    {"fast", '1', false},       {"best", '9', false}};

}  // namespace

std::string parse_options(int argc, const char *const *argv, Options &o) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_end || a == "-" || a.empty() || a[0] != '-') {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a[1] == '-') {
            const size_t eq = a.find('=');
            const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const LongOption *opt = nullptr;
            for (const LongOption &l : kLong)
                if (name == l.name) opt = &l;
            if (!opt) return "unknown option '--" + name + "'";
            if (!opt->has_value) {
                if (eq != std::string::npos) return "option '--" + name + "' takes no value";
                apply_flag(opt->letter, o);
                continue;
            }
            std::string value;
            if (eq != std::string::npos) value = a.substr(eq + 1);
            else if (i + 1 < argc) value = argv[++i];
            else return "option '--" + name + "' needs a value";
            if (std::string e = apply_value(opt->letter, value, o); !e.empty()) return e;
            continue;
        }
        // Short options, bundled (-dc); -T, -B and -o take the rest of the
        // word or the next word as their value.
        for (size_t k = 1; k < a.size(); ++k) {
            const char c = a[k];
            // A level: the whole run of digits, so that -19 is refused
            // rather than read as -1 -9.
            if (c >= '0' && c <= '9') {
                const size_t end = a.find_first_not_of("0123456789", k);
                const std::string digits = a.substr(k, end - k);
                if (digits.size() > 1 || c < '0' + kMinLevel || c > '0' + kMaxLevel)
                    return "invalid level '-" + digits + "' (1 to 9)";
                o.level = c - '0';
                k += digits.size() - 1;
                continue;
            }
            if (c == 'T' || c == 'B' || c == 'o') {
                std::string value;
                if (k + 1 < a.size()) value = a.substr(k + 1);
                else if (i + 1 < argc) value = argv[++i];
                else return std::string("option '-") + c + "' needs a value";
                if (std::string e = apply_value(c, value, o); !e.empty()) return e;
                break;
            }
            if (c == kRemoveLetter || !apply_flag(c, o)) return std::string("unknown option '-") + c + "'";
        }
    }
    return {};
}

}  // namespace tsl
