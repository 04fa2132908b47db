// Runs the built tessaloom program for its end-to-end tests
// (support/program_run.h).  The program's path comes from the build
// (TESSALOOM_PROGRAM); without it the tests skip.
#pragma once

#include "support/program_run.h"

namespace tslrun {

using progrun::Bytes;
using progrun::Result;

class TessaloomProgram : public progrun::ProgramTest {
protected:
    const char *program() const override {
#ifdef TESSALOOM_PROGRAM
        return TESSALOOM_PROGRAM;
#else
        return nullptr;
#endif
    }
};

}  // namespace tslrun
