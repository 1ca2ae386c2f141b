// What the Windows tests share: handling the queued messages as the message
// loop would, and running the built programs as real processes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace keylark::test {

// Handles what is queued; notes the quit message's code in quitCode.
inline void PumpMessages(int& quitCode) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode = static_cast<int>(message.wParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A program's path, given by the build as a Unix path in the environment
// variable; Wine's Z: drive is /. Empty when the variable is not set.
inline std::wstring ProgramPath(const char* variable) {
    const char* unixPath = std::getenv(variable);
    if (unixPath == nullptr) return {};
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c != '\0'; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
    return path;
}

inline PROCESS_INFORMATION StartProgram(const std::wstring& program) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process))
        << GetLastError();
    return process;
}

// The exit code, or STILL_ACTIVE if the program has not ended within 30 s.
inline DWORD AwaitExit(const PROCESS_INFORMATION& process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

}  // namespace keylark::test
