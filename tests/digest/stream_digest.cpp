// Prints one line per (codec, flags, processor mask, input): the encoded
// stream's length and FNV-1a 64-bit hash, after checking that the stream
// decodes back to its input (digest_lines.h has the line format).  Two
// builds whose encoders write the same bytes print the same lines, so a diff
// of two runs shows any moved stream; the inputs are generated (portable
// arithmetic, no library distributions) plus every file of the corpus folder
// given as the first argument.
//
//     tessaloom_stream_digest [corpus-dir] > digest.txt
#include <cstdio>
#include <string>

#include "digest/digest_lines.h"

int main(int argc, char **argv) {
    std::vector<digest::Input> inputs = digest::generated_inputs();
    if (argc > 1) digest::add_corpus_inputs(argv[1], inputs);
    int failures = 0;
    for (const digest::Input &in : inputs) {
        failures += digest::digest_input(in, [](const std::string &line) { std::printf("%s\n", line.c_str()); });
        std::fflush(stdout);
    }
    if (failures) std::fprintf(stderr, "%d streams failed to round-trip\n", failures);
    return failures ? 1 : 0;
}
