// Whether the computer may go to sleep: the Update button forbids it while the instrument is
// being written, and a verified update or the window's end allows it again.
#pragma once

void SetSleepAllowed(bool allow);
