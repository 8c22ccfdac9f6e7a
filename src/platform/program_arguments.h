// The program's arguments whole, in UTF-8, as the rest of the game reads
// every path: on Windows from the wide command line (the C runtime's argv
// has only what the ANSI code page can spell: a replay named "リプレイ.rpl"
// reads "????.rpl" there), elsewhere argv as it stands.
#pragma once

// Puts the whole arguments in *argc and *argv; they last as long as the
// process.
void TakeProgramArguments(int* argc, char*** argv);
