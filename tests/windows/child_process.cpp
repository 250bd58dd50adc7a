/*
 * Starts the command-line program under test through CreateProcessW and converts text between
 * UTF-8 and the UTF-16 that Windows calls take. Both ways of starting it build their command line
 * from the program's path and the quoted arguments. One feeds standard input, collects both
 * outputs and returns after the child has ended; the other leaves the child running, and the
 * object that owns its handles ends it at the latest on destruction.
 */
#include "tests/windows/child_process.h"

#include <stdexcept>
#include <thread>

namespace tessera::testkit {

std::wstring wideOf(const std::string& utf8)
{
    // One UTF-16 unit per UTF-8 byte is always room enough: even a four-byte character needs just
    // two units.
    std::wstring wide(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                        static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    return wide;
}

std::string utf8Of(const std::wstring& wide)
{
    // A UTF-16 unit needs at most three bytes; a surrogate pair, two units, takes four of its six.
    std::string utf8(wide.size() * 3, '\0');
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(n));
    return utf8;
}

bool runningUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

std::wstring cliPath()
{
    // For example, a folder /build/bin becomes Z:\build\bin before the name is added.
    std::wstring folder = wideOf(TESSERA_CLI_FOLDER);
    // The build names it as the build machine sees it; Wine maps that machine's root as Z:.
    if (!folder.empty() && folder.front() == L'/')
        folder = L"Z:" + folder;
    for (auto& c : folder)
        if (c == L'/')
            c = L'\\';
    return folder + L'\\' + wideOf(TESSERA_CLI_NAME);
}

std::wstring quoted(const std::wstring& argument)
{
    // An empty argument still gets quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: x\"y becomes "x\\\"y", its one backslash
        // doubled and one more added to escape the quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L'"';
}

namespace {

std::wstring commandLine(const std::vector<std::string>& arguments)
{
    std::wstring line = quoted(cliPath());
    for (const auto& argument : arguments)
        line += L' ' + quoted(wideOf(argument));
    return line;
}

std::string drain(HANDLE pipe)
{
    std::string all;
    char buffer[4096];
    DWORD n = 0;
    // ReadFile fails once every write end of the pipe is closed, which ends the loop.
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        all.append(buffer, n);
    return all;
}

}  // namespace

ChildResult runCli(const std::vector<std::string>& arguments, const std::string& input, const std::string& folder)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // If the child inherited the write end of its own input, it would never see that input end.
    for (HANDLE ours : {inWrite, outRead, errRead})
        ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine(arguments);
    const std::wstring where = wideOf(folder);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          where.empty() ? nullptr : where.c_str(), &startup, &process))
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
    // While this process held the output write ends, the drains below would never finish.
    for (HANDLE theirs : {inRead, outWrite, errWrite})
        ::CloseHandle(theirs);
    ChildResult result;
    // Pipes hold little, so input and both outputs move at the same time; taking them in turn
    // could leave parent and child each waiting for the other.
    std::thread writer([&] {
        DWORD n = 0;
        if (!input.empty())
            ::WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
        ::CloseHandle(inWrite);
    });
    std::thread errors([&] { result.err = drain(errRead); });
    result.out = drain(outRead);
    errors.join();
    writer.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    for (HANDLE h : {outRead, errRead, process.hProcess, process.hThread})
        ::CloseHandle(h);
    return result;
}

RunningCli::RunningCli(const std::vector<std::string>& arguments, const std::string& folder)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = commandLine(arguments);
    const std::wstring where = wideOf(folder);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                          where.c_str(), &startup, &process_))
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
}

RunningCli::~RunningCli()
{
    // Termination is asynchronous, hence the wait after it before the handles are closed.
    if (wait(0) == STILL_ACTIVE)
        ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
}

DWORD RunningCli::wait(DWORD milliseconds)
{
    ::WaitForSingleObject(process_.hProcess, milliseconds);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

}  // namespace tessera::testkit
