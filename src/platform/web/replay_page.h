// The page's replays: every session is kept, for the page's "Save replay",
// and a replay the player chose on the page plays in place of the keys.
#pragma once

// Readies the replay's route before each game starts: a session of its own
// kept, and the page's chosen replay (Module.moonlineReplayPath, a file the
// page wrote into the game's file system) played. A replay that cannot be
// played is told to the page, and the game starts without it.
void StartPageReplays();
