// The tool's side of the correction case: the program's text file correction of one file,
// in a process of its own like the floor's tr.
#include "datasource/textcorrection.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_correct <file>\n");
        return 2;
    }
    const auto outcome = lumacard::correctTextFile(QString::fromLocal8Bit(argv[1]));
    return outcome == lumacard::CorrectionOutcome::Corrected ? 0 : 1;
}
