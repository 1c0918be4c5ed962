// checking.cpp — the check of a grammar on the command line (--check): the text read
// whole into memory, checked (check/), and each report printed as editors and compilers
// print theirs, FILE:LINE:COLUMN: LEVEL: MESSAGE, in the order of their places. Nothing
// of the grammar is produced.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "check/check.h"
#include "diagnostics/diagnostics.h"
#include "driver/driver.h"

namespace tlg {

// The whole of a stream, or false when it cannot be read.
static bool read_all(FILE *file, std::string *text)
{
    char block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) text->append(block, n);
    return !std::ferror(file);
}

// The grammar's text, from the file named or from standard input, as the program opens
// it: a folder, or a file that cannot be opened, is refused with its message.
static bool read_grammar(const char *name, std::string *text)
{
    if (name == nullptr || std::strcmp(name, "-") == 0) return read_all(stdin, text);
    FILE *file = std::fopen(name, "r");
    struct stat status;
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        file = nullptr;
    }
    bool read = file != nullptr && read_all(file, text);
    if (file != nullptr) std::fclose(file);
    return read;
}

int Run_Check(const char *name)
{
    const char *shown = name == nullptr || std::strcmp(name, "-") == 0 ? "standard input" : name;
    std::string text;
    if (!read_grammar(name, &text)) {
        Err_Printf("Cannot open %s\n", shown);
        return 1;
    }
    Check_Result result;
    Check_Grammar(text.data(), text.size(), shown, &result);
    // Notes and warnings are shown unless -l asks for fewer; errors always are.
    unsigned lowest = Level_Chosen ? (unsigned)Report_Level : CHECK_NOTE;
    for (const Check_Report &report : result.reports)
        if (report.level >= lowest)
            Out_Printf("%s:%ld:%ld: %s: %s\n", shown, report.span.line, report.span.column,
                       LEVEL_NAMES[report.level], report.message.c_str());
    Out_Flush();
    return result.errors > 0 ? 1 : 0;
}

}  // namespace tlg
