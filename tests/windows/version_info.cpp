// Prints what Windows reads of a program's version resource and how many
// icons it carries, as Explorer's Properties would show them, for the
// Windows tests: one "Name=value" line each, then "Icons=N".
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

namespace {

// Loads a program's version resource into one buffer, looks up a fixed list of string names in it,
// then the binary version numbers, and counts the icons last. Text passes through narrow, which
// turns each wide unit of 0x80 or above into '?', so the output stays ASCII. A program without a
// resource prints NoVersionInfo, but still gets its icon line and exit status 0.
std::string narrow(const wchar_t *text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::printf("usage: version-info PROGRAM.exe\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<unsigned char> info(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, info.data())) {
        std::printf("NoVersionInfo\n");
    } else {
        for (const wchar_t *name : {L"ProductName", L"ProductVersion", L"FileDescription",
                                    L"FileVersion", L"OriginalFilename", L"CompanyName",
                                    L"LegalCopyright"}) {
            const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
            void *value = nullptr;
            UINT length = 0;
            // A name that is absent or empty prints no line at all. The value found points into
            // info, so that buffer must outlive its use.
            if (VerQueryValueW(info.data(), key.c_str(), &value, &length) && length > 0)
                std::printf("%s=%s\n", narrow(name).c_str(),
                            narrow(static_cast<const wchar_t *>(value)).c_str());
        }
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) &&
            fixed != nullptr)
            std::printf("Fixed=%u.%u.%u.%u\n", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                        static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                        static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                        static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    }
    // Index -1 with null arrays asks for the number of icons and extracts none, so there are no
    // handles to destroy.
    std::printf("Icons=%u\n", ExtractIconExW(argv[1], -1, nullptr, nullptr, 0));
    return 0;
}
