// Runs the program's own writing code until it is killed, for the crash-safety tests:
//   lumacard-writer save <lumacard.ini>   saves the two sets of writervalues.h in turn,
//                                         without end
//   lumacard-writer correct <file>        corrects the text file once
// Prints "started" just before the first write begins.

#include "datasource/textcorrection.h"
#include "settings/settingsstore.h"
#include "writervalues.h"

#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[2]);
    std::fputs("started\n", stdout);
    std::fflush(stdout);
    if (std::strcmp(argv[1], "save") == 0) {
        for (int i = 0;; ++i) {
            if (!lumacard::saveSettings(path, writerValues(i)).ok())
                return 1;
        }
    }
    if (std::strcmp(argv[1], "correct") == 0)
        return lumacard::correctTextFile(path) == lumacard::CorrectionOutcome::Corrected ? 0 : 1;
    return 2;
}
