#include <gtest/gtest.h>

#include <string>

#include "tessaloom/tessaloom.h"
#include "tessaloom_version.h"

TEST(Version, NamesTheLibraryAndItsVersion) {
    EXPECT_EQ(std::string(codec_version()), std::string("tessaloom ") + TESSALOOM_VERSION_STRING);
}
