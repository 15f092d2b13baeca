// The capture program's side of lumacard.ini, for the tests: it reads and writes
// keys through the Win32 private-profile API with ANSI names and values, as that
// program does, in the system's ANSI code page (936 on a Chinese Windows).
//
// Commands come on standard input, one a line; texts are hex of their UTF-8 bytes
// ("-" for the empty text) and are turned into ANSI text and back by the system:
//   file <path>                       the INI file of the commands after it
//   read <section> <key>              prints the value as hex, or "missing"
//   write <section> <key> <value>     prints "ok" or "failed"
// The first line printed is "acp <the ANSI code page>".

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes.empty())
        return "-";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string convert(const std::string& text, UINT from, UINT to)
{
    if (text.empty())
        return {};
    const int wideSize = MultiByteToWideChar(from, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(wideSize), L'\0');
    MultiByteToWideChar(from, 0, text.data(), int(text.size()), wide.data(), wideSize);
    const int size =
        WideCharToMultiByte(to, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideSize, out.data(), size, nullptr, nullptr);
    return out;
}

std::string ansi(const std::string& hexUtf8)
{
    return convert(fromHex(hexUtf8), CP_UTF8, CP_ACP);
}

} // namespace

int main()
{
    _setmode(_fileno(stdout), _O_BINARY);
    std::printf("acp %u\n", GetACP());
    std::string file;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::vector<std::string> operands;
        words >> command;
        for (std::string word; words >> word;)
            operands.push_back(word);
        if (command == "file" && operands.size() == 1) {
            file = ansi(operands[0]);
        } else if (command == "read" && operands.size() == 2) {
            // A default that no written value can be tells a missing key apart.
            const char missing[] = "\x01";
            std::vector<char> value(65536);
            const DWORD length =
                GetPrivateProfileStringA(ansi(operands[0]).c_str(), ansi(operands[1]).c_str(),
                                         missing, value.data(), DWORD(value.size()), file.c_str());
            const std::string text(value.data(), length);
            if (text == missing)
                std::printf("missing\n");
            else
                std::printf("%s\n", toHex(convert(text, CP_ACP, CP_UTF8)).c_str());
        } else if (command == "write" && operands.size() == 3) {
            const bool ok =
                WritePrivateProfileStringA(ansi(operands[0]).c_str(), ansi(operands[1]).c_str(),
                                           ansi(operands[2]).c_str(), file.c_str());
            std::printf(ok ? "ok\n" : "failed\n");
        } else {
            std::printf("bad command\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
