// The METAR web download's bounds and its running threads.
#pragma once

// Connect and total time-outs of one download (10 s and 20 s at load).
void SetMetarDownloadTimeouts(long connectMs, long totalMs);
// The pause before a fallback step's download (5 s at load).
void SetMetarFallbackPause(long milliseconds);
// 1 while the download worker runs (a download or a waiting one), else 0.
int RunningMetarDownloads();
// Ends the download, drops a report not yet taken and puts the time-outs and
// the pause back to their values at load.
void ResetMetarDownloads();
