// The game's text is UTF-8; Windows' own calls take UTF-16. Every path the
// player gives (a replay's, the game's folder) goes through these at the
// system's wide calls, so that any name works, whatever the code page.
#pragma once

#include <string>

// UTF-8 as UTF-16. Text that is not UTF-8 is read in the ANSI code page.
std::wstring WideFromUtf8(const std::string& text);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& text);
