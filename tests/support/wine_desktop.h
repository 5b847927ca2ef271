// Wine's virtual desktops for tests that run a child scenario on one (full
// screen modes can be set there, not on the bare X display).
#ifndef VEXLO_TESTS_SUPPORT_WINE_DESKTOP_H
#define VEXLO_TESTS_SUPPORT_WINE_DESKTOP_H

#include <windows.h>

#include <cstring>

// Gives the virtual desktop `name` its size ("1024x768") in the registry,
// where wine looks it up when a process starts on that desktop.
inline void SizeWineDesktop(const char *name, const char *size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(size), static_cast<DWORD>(std::strlen(size) + 1));
    RegCloseKey(key);
}

#endif
