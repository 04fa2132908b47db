// Compresses and decompresses a buffer through the C++ interface; built as
// C++17 and as C++20 (where the views are std::span).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <tessaloom/tessaloom.hpp>

int main() {
    std::vector<uint8_t> in(100000);
    for (size_t i = 0; i < in.size(); i++) in[i] = uint8_t("ACGT"[(i * 7 + i / 13) % 4]);
    std::printf("%s\n", codec_version());

    using tessaloom::Rans16Flags;
    auto enc = tessaloom::rans16::compress(in, Rans16Flags::order1 | Rans16Flags::wide32);
    auto dec = enc ? tessaloom::rans16::uncompress(*enc) : std::nullopt;
    bool ok = dec && *dec == in;
    std::printf("rans16 %zu -> %zu bytes: %s\n", in.size(), enc ? enc->size() : 0,
                ok ? "ok" : "FAILED");

    std::vector<uint8_t> room(tessaloom::range::compress_bound(in.size()));
    auto used = tessaloom::range::compress_into(in, room);
    std::vector<uint8_t> back(in.size());
    auto got = used ? tessaloom::range::uncompress_into(*used, back) : std::nullopt;
    bool ok2 = got && got->size() == in.size() && std::equal(got->begin(), got->end(), in.begin());
    std::printf("range  %zu -> %zu bytes: %s\n", in.size(), used ? used->size() : 0,
                ok2 ? "ok" : "FAILED");
    return ok && ok2 ? 0 : 1;
}
