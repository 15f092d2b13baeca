#pragma once

// What every probe process does first: it takes its arguments whole, and it
// ends quietly when a reader crashes. Shared with the tests' stand-in probe.

#include <QFile>
#include <QStringList>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace lumacard::probeprocess {

// The operands after the program name. On Windows they are read from the wide
// command line: the narrow argv holds only what the ANSI code page can.
inline QStringList arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
    QStringList args;
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            args.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));
#endif
    return args;
}

#ifdef _WIN32
inline LONG WINAPI endAtOnce(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

// A reader that crashes on a damaged file ends this process at once; the program
// takes that as an empty result, so no crash report window may hold it up.
inline void endQuietlyOnCrash()
{
#ifdef _WIN32
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Crash reporting (and Wine's debugger, which ignores the error mode) starts only
    // for a crash that no filter takes; this one ends the process with the fault's code.
    SetUnhandledExceptionFilter(endAtOnce);
#endif
}

} // namespace lumacard::probeprocess
