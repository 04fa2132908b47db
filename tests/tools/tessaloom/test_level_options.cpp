// How -1 .. -9, --fast and --best parse, and --codec against a level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

std::string parse(std::vector<const char *> args, tsl::Options &o) {
    args.insert(args.begin(), "tessaloom");
    return tsl::parse_options(int(args.size()), args.data(), o);
}

TEST(TessaloomLevels, OptionsParse) {
    const struct {
        std::vector<const char *> args;
        int level;
    } accepted[] = {
        {{}, tsl::kDefaultLevel}, {{"-1"}, 1}, {{"-2"}, 2}, {{"-3"}, 3}, {{"-4"}, 4},
        {{"-5"}, 5}, {{"-6"}, 6}, {{"-7"}, 7}, {{"-8"}, 8}, {{"-9"}, 9},
        {{"--fast"}, 1}, {{"--best"}, 9}, {{"-3", "-7"}, 7},  // the last one counts
        {{"--best", "-2"}, 2}, {{"-c9"}, 9}, {{"-4c"}, 4}, {{"-k6f"}, 6},
    };
    for (const auto &c : accepted) {
        tsl::Options o;
        const std::string args = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(parse(c.args, o), "") << args;
        EXPECT_EQ(o.level, c.level) << args;
        EXPECT_TRUE(o.automatic) << args;
    }
    // Bundled letters around a level keep their meaning.
    tsl::Options bundled;
    ASSERT_EQ(parse({"-c9f"}, bundled), "");
    EXPECT_TRUE(bundled.to_stdout && bundled.force);
    // A level is one digit of 1 to 9: a longer run of digits is one wrong
    // level, not several levels.
    for (const char *bad : {"-0", "-10", "-19", "-99", "-00", "-c0", "-5x"}) {
        tsl::Options o;
        const std::string err = parse({bad}, o);
        EXPECT_FALSE(err.empty()) << bad;
        if (std::string(bad) != "-5x") {
            EXPECT_NE(err.find("invalid level"), std::string::npos) << bad << ": " << err;
        }
    }
    for (const char *bad : {"--fast=1", "--best=9", "--level=3"}) {
        tsl::Options o;
        EXPECT_FALSE(parse({bad}, o).empty()) << bad;
    }
}

TEST(TessaloomLevels, CodecOverridesTheLevelInEitherOrder) {
    for (const auto &args : {std::vector<const char *>{"-9", "--codec=rans16:0x1"},
                             std::vector<const char *>{"--codec=rans16:0x1", "--fast"}}) {
        tsl::Options o;
        ASSERT_EQ(parse(args, o), "");
        EXPECT_FALSE(o.automatic) << args[0];
        EXPECT_EQ(o.spec, (tsl::Spec{tsl::Codec::rans16, 1})) << args[0];
    }
}

}  // namespace
