/*
 * Asks Windows for the error's text, trims its end, and falls back to the number when nothing is
 * left.
 */
#include "windows/system_message.h"

std::string SystemMessage(DWORD error)
{
    char text[256] = {};
    // Inserts stay unexpanded because no arguments are passed for them.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}
