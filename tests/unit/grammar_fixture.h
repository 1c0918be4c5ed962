// grammar_fixture.h — reads a grammar text through the real reader, so that unit tests
// start from the tables and the store exactly as a run would leave them.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "platform.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"
#include "store/store.h"

namespace tlg {

// Every module back to its first state, then metarules, hyperrules and startwords read
// (with the place of every mark kept, if asked); returns the first startword.
inline Mark *Read_Grammar_Text(const std::string &text, bool keep_places = false)
{
    char path[] = "/tmp/tlgen-unit-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    Reset_Run();
    Keep_Mark_Places = keep_places;
    Init_Clock();
    Init_Store();
    Init_Input(path);
    Read_Rules();
    Read_Start_Production(&Number_Of_Productions);
    unlink(path);
    return End_Of_Hyperrules;
}

// What print writes on standard output; what was held before is written first, where it
// was meant to go.
inline std::string Captured(void (*print)())
{
    Out_Flush();
    testing::internal::CaptureStdout();
    print();
    Out_Flush();
    return testing::internal::GetCapturedStdout();
}

}  // namespace tlg
