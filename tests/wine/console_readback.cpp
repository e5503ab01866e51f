// kisslab.exe in a console of code page 866 and then 1251, as a Russian cmd.exe has them: the
// module texts it prints on standard output and on standard error read back from the console's
// screen as the same characters, and the console has its code page back when kisslab.exe has
// ended.
// Usage: kfw_console_readback KISSLAB_EXE DIST_DIR
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// What `kisslab info fecplain` shows of the module's texts on standard output, and `kisslab
// encode triprep` of its log on standard error.
const wchar_t *const EXPECTED[] = {
    L"Код Рида-Соломона (15/2)",
    L"Загружено кодирование Рида-Соломона (15/2)",
    L"Пропущено кадровых ошибок: 0",
    L"log: \\bКодирование троекратным повторением выгружено",
};

std::wstring widen(const char *text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

HANDLE open_console(const wchar_t *name) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

// Runs the command in this process's console; its exit code, or -1.
int run_in_console(std::wstring command, HANDLE in, HANDLE out) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

std::wstring screen_text(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info))
        return L"";
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring text(cells, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out, text.data(), cells, COORD{0, 0}, &read);
    text.resize(read);
    return text;
}

// Prints a wide text on the test's own standard error (a file), in UTF-8.
void report(const std::wstring &text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
    std::fprintf(stderr, "%s", bytes.c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kfw_console_readback KISSLAB_EXE DIST_DIR\n");
        return 2;
    }
    const std::wstring kisslab = L"\"" + widen(argv[1]) + L"\" --dist \"" + widen(argv[2]) + L"\" ";
    const std::wstring commands[] = {kisslab + L"info fecplain", kisslab + L"encode triprep NUL"};
    int failures = 0;
    for (const UINT code_page : {866u, 1251u}) {
        // A console of its own for each code page, empty.
        FreeConsole();
        if (!AllocConsole()) {
            std::fprintf(stderr, "FAIL: no console (error %lu)\n", GetLastError());
            return 1;
        }
        const HANDLE in = open_console(L"CONIN$");
        const HANDLE out = open_console(L"CONOUT$");
        SetConsoleOutputCP(code_page);
        SetConsoleCP(code_page);
        int status = 0;
        for (const auto &command : commands)
            status = status != 0 ? status : run_in_console(command, in, out);
        const std::wstring text = screen_text(out);
        bool ok = status == 0;
        for (const wchar_t *expected : EXPECTED)
            ok = ok && text.find(expected) != std::wstring::npos;
        const UINT after = GetConsoleOutputCP();
        if (ok && after == code_page) {
            std::fprintf(stderr, "ok   code page %u: the module's texts read back as written\n",
                         code_page);
        } else {
            ++failures;
            std::fprintf(stderr, "FAIL: code page %u: exit %d, code page afterwards %u, screen:\n",
                         code_page, status, after);
            // The screen's non-blank lines.
            CONSOLE_SCREEN_BUFFER_INFO info{};
            GetConsoleScreenBufferInfo(out, &info);
            const size_t width = static_cast<size_t>(info.dwSize.X > 0 ? info.dwSize.X : 80);
            for (size_t at = 0; at < text.size(); at += width) {
                std::wstring line = text.substr(at, width);
                line.erase(line.find_last_not_of(L' ') + 1);
                if (!line.empty())
                    report(L"  " + line + L"\n");
            }
        }
        CloseHandle(in);
        CloseHandle(out);
    }
    return failures == 0 ? 0 : 1;
}
