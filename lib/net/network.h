#ifndef VEXLO_NET_NETWORK_H
#define VEXLO_NET_NETWORK_H

#include <windows.h>

int EndNetwork();
// Window message carrying socket notifications.
const UINT WM_VEXLO_SOCKET = 0x505;
LRESULT OnSocketEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int PumpNetworkMessages(int autoClose);

// HTTP transfers.
int ResetDownloads();
int EndAllDownloads();
int ProcessDownloads();

// The transfer table's slots (0 to 99) and the steps of one transfer. A
// transfer's number is its slot.
int AllocDownloadSlot();
int FreeDownloadSlot(int slot);
int CloseDownload(int slot);
int FinishDownload(int slot, int result, int detail);
int StepDownload(int slot);
// Where a request for url goes, through the proxy of SetHttpProxy when
// proxyFlag is 1 and one is set (the pure ResolveUrl does the work).
int ResolveUrl(const char *url, int proxyFlag, char *host, char *path, char *file, int *port);
// Resolves and connects (direct mode, no auto-close) for a transfer; the
// network handle, or -1 after a log line. Outputs may be null.
int OpenHttpConnection(const char *url, int proxyFlag, unsigned char address[4], char *host, char *path,
                       char *file, int *port);

#endif
