// The page's ask that the game end (ending_web.cpp): it asks only to start
// the game again with a replay the player chose.
#pragma once

// True when the page had asked the game to end; the ask is taken back, so
// that the game started again runs on.
bool TakeBackThePagesAskToEnd();
