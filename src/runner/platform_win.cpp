// The Windows side of the platform layer. No Qt here: plain Win32.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <io.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace platform {
namespace {

// At most this many UTF-16 units of one argument are converted.
constexpr size_t kMaxArgUnits = 32767;
constexpr DWORD kImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE

std::string toUtf8(const wchar_t *text) {
  if (!text) return {};
  const int length = static_cast<int>(wcsnlen(text, kMaxArgUnits));
  if (length == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), bytes, nullptr, nullptr) == 0)
    return {};
  return out;
}

void openDebugConsole() {
  if (!AllocConsole()) return;
  FILE *unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

}  // namespace

void prepareConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole();
}

void initCom() { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void shutdownCom() { CoUninitialize(); }

std::vector<std::string> commandLineUtf8(int, char **) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return out;
  for (int i = 1; i < count; ++i) out.push_back(toUtf8(args[i]));
  LocalFree(args);
  return out;
}

std::optional<bool> systemPrefersDark() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                  L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value == 0;
}

void applyDarkFrame(void *nativeWindow, bool dark) {
  if (!nativeWindow) return;
  BOOL flag = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(static_cast<HWND>(nativeWindow), kImmersiveDarkMode, &flag, sizeof(flag));
}

bool isColorChangeMessage(const void *nativeMessage) {
  const MSG *msg = static_cast<const MSG *>(nativeMessage);
  return msg && (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED);
}

}  // namespace platform
