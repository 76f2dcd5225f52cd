// The METAR web download's bounds and its running threads.
#pragma once

// Connect and total time-outs of one download (10 s and 20 s at load).
void SetMetarDownloadTimeouts(long connectMs, long totalMs);
// Downloads started and not yet ended.
int RunningMetarDownloads();
